/*
 * Decides whether the host, hostaddr and sslmode that libpq resolved keep a connection on the
 * machine itself or verify the server. sslmode=verify-full accepts at once. Otherwise both lists
 * are split on commas and walked position by position, and the first entry that would leave the
 * machine over TCP is named in the refusal. An address given for a position is judged instead of
 * that position's host name.
 */
#include "storage/server_transport.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace kv::storage {
namespace {

// An empty list gives one empty entry, and "a," gives "a" and "". When no comma is found, substr
// with npos - from takes the rest.
std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> entries;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = list.find(',', from);
        entries.emplace_back(list.substr(from, comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return entries;
}

bool is_socket(std::string_view host) {
    return host.empty() || host.front() == '/' || host.front() == '@';
}

bool is_loopback_address(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        // The address is converted to host byte order; shifting right by 24 leaves the first
        // octet, which must be 127.
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        // Only the exact IPv6 loopback address passes.
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    return false;
}

bool is_loopback(const std::string& host) {
    return host == "localhost" || is_loopback_address(host);
}

}  // namespace

std::optional<std::string> transport_refusal(const ServerTransport& transport) {
    if (transport.sslmode == "verify-full") return std::nullopt;
    const std::vector<std::string> hosts = split_list(transport.host);
    const std::vector<std::string> addresses = split_list(transport.hostaddr);
    const std::size_t count = std::max(hosts.size(), addresses.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A single entry serves every position. A position past the end of a longer list's partner
        // gets "". For example, two hosts and one loopback hostaddr check that address twice.
        const std::string host = hosts.size() == 1 ? hosts[0] : i < hosts.size() ? hosts[i] : "";
        const std::string address = addresses.size() == 1  ? addresses[0]
                                    : i < addresses.size() ? addresses[i]
                                                           : "";
        // An address overrides the host name, so a loopback name with a remote address is refused,
        // and a remote name with a loopback address passes.
        if (!address.empty()) {
            if (!is_loopback_address(address)) {
                return "the service reaches " + address + " over TCP without sslmode=verify-full";
            }
            continue;
        }
        // An empty host is libpq's default socket.
        if (is_socket(host) || is_loopback(host)) continue;
        return "the service reaches " + host + " over TCP without sslmode=verify-full";
    }
    return std::nullopt;
}

}  // namespace kv::storage
