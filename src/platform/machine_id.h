#pragma once
// What the system says about this machine, for the device id.

#include <cstdint>
#include <optional>
#include <string>

namespace daza {

// The machine GUID as the system stores it (UTF-8, not trimmed); no value when it
// cannot be read.
std::optional<std::string> machine_guid();

// The 48-bit node number the system would put into a time-based UUID (normally a
// network adapter's hardware address); no value when the system gives none.
std::optional<std::uint64_t> hardware_node();

// The computer's host name; empty when it cannot be had.
std::string host_name();

// The processor architecture as Windows names it ("AMD64", "ARM64", "x86"...); empty
// when unknown.
std::string processor_arch();

}  // namespace daza
