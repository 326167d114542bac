// A caller of the database routine for tests: one request block and one 1000-byte buffer, as a
// program calling KVIORTN owns them, with one call per request. Fields keep their values from
// one request to the next, as they do for a real caller.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbio/io_request.h"
#include "dbio/kviortn.h"

namespace kv::tests {

class RoutineCaller {
  public:
    static constexpr std::size_t BUFFER_LENGTH = 1000;

    explicit RoutineCaller(std::string_view file_name = "KV.DAT") : block_(dbio::blank_request()) {
        buffer_.fill(' ');
        dbio::set_text(block_.IO_FILE_NAME, file_name);
        dbio::set_record_length(block_, BUFFER_LENGTH);
        dbio::set_compare_start(block_, 1);
        dbio::set_record_tag(block_, 0);
        dbio::set_record_ptr(block_, buffer_.data());
    }
    RoutineCaller(const RoutineCaller&) = delete;
    RoutineCaller& operator=(const RoutineCaller&) = delete;

    // Sends one request and returns IO_STATUS after it.
    std::string call(std::string_view operation) {
        dbio::set_text(block_.IO_FUNCTION, operation);
        KVIORTN(&block_);
        return status();
    }
    // Sends one request with this key.
    std::string call(std::string_view operation, std::string_view key) {
        dbio::set_text(block_.IO_KEY, key);
        return call(operation);
    }
    // Sends IOAR or IOCR of this record: key, tag, and data as the first bytes of the buffer.
    std::string write(std::string_view operation, std::string_view key, std::uint16_t tag,
                      std::string_view data) {
        dbio::set_record_tag(block_, tag);
        dbio::set_record_length(block_, static_cast<std::uint32_t>(data.size()));
        dbio::set_compare_start(block_, 1);
        std::copy(data.begin(), data.end(), buffer_.begin());
        return call(operation, key);
    }

    std::string status() const { return std::string(dbio::text_of(block_.IO_STATUS)); }
    std::string key() const { return std::string(dbio::text_of(block_.IO_KEY)); }
    std::string error_code() const { return std::string(dbio::text_of(block_.IO_ERROR_CODE)); }
    std::uint16_t tag() const { return dbio::record_tag(block_); }
    // The data of the record last read: the first IO_RECORD_LENGTH bytes of the buffer.
    std::string data() const {
        const std::size_t length =
            std::min<std::size_t>(dbio::record_length(block_), BUFFER_LENGTH);
        return std::string(reinterpret_cast<const char*>(buffer_.data()), length);
    }

  private:
    dbio::IO_REQUEST block_;
    std::array<unsigned char, BUFFER_LENGTH> buffer_;
};

}  // namespace kv::tests
