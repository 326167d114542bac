// Readable form of a file status.
#include "storage/file_status.h"

namespace kv::storage {

std::string FileStatus::to_string() const {
    if (status_class() == '9') return "9/" + std::to_string(detail());
    return std::string(bytes, sizeof bytes);
}

}  // namespace kv::storage
