#pragma once
// Pages that take a share of the account sync. The window hands each part to the page
// that offers the matching interface; a page without it (still a placeholder) is passed over.

#include "base/json.h"

#include <memory>

namespace daza {

// A large value made off the UI thread and handed on without a copy: it is never changed
// once made, so pages and jobs may read it at the same time.
using SharedJson = std::shared_ptr<const Json>;

// The chat page: keeps the chat book (the friends reply of the chat service) and repaints.
class BookTaker {
public:
    virtual ~BookTaker() = default;
    virtual void take_book(const Json& book) = 0;
    // The sync's book, made off the UI thread and shared (never null): a page may read a
    // large one in a job of its own instead of on the UI thread. By default taken as above.
    virtual void take_shared_book(const SharedJson& book) { take_book(*book); }
};

// The VPN page: shows the account's plan (never null; an empty object when the sync had
// none). `sync` is the whole sync record without the book. A sync that brings a plan equal
// to the one it brought last hands that same object again, so a page can tell an unchanged
// plan by its address.
class PlanTaker {
public:
    virtual ~PlanTaker() = default;
    virtual void show_plan(const SharedJson& plan, const Json& sync) = 0;
};

// One account sync taken apart for the pages, in the sync job: the UI thread neither copies
// nor takes apart a large account's plan, nor compares it with the last one.
struct SyncParts {
    // The bundle without its plan and its book: the header, the friends.
    Json bundle = Json::object();
    // The bundle's "book", or an empty object when it is missing or empty.
    SharedJson book;
    // The bundle's "v2" part, or an empty object when it is missing or empty.
    SharedJson plan;
    // The bundle without its book, for the VPN page.
    Json record = Json::object();
};

using SharedParts = std::shared_ptr<const SyncParts>;

// Takes a sync bundle apart. `last` is the plan handed on the time before (null for none):
// when the bundle's plan equals it, the parts hold `last` itself.
SyncParts sync_parts(Json bundle, const SharedJson& last = nullptr);

}  // namespace daza
