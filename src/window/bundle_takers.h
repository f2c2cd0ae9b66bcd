#pragma once
// Pages that take a share of the account sync. The window hands each part to the page
// that offers the matching interface; a page without it (still a placeholder) is passed over.

#include "base/json.h"

namespace daza {

// The chat page: keeps the chat book (the friends reply of the chat service) and repaints.
class BookTaker {
public:
    virtual ~BookTaker() = default;
    virtual void take_book(const Json& book) = 0;
};

// The VPN page: shows the account's plan; `sync` is the whole sync record without the book.
class PlanTaker {
public:
    virtual ~PlanTaker() = default;
    virtual void show_plan(const Json& plan, const Json& sync) = 0;
};

}  // namespace daza
