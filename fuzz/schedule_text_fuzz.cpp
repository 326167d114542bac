// Fuzz target: the schedule text that `kvdb schedule import` reads.
//   1. Any bytes as a schedule text: import either refuses them with a message that names the
//      line ("line N: ..."), or gives a record whose export imports back to the same record.
//   2. Any 1000 bytes as a schedule record: export, then import, gives back the same 1000
//      bytes (a shorter input is filled with spaces).
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/schedule_text.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace kv;

// The year the texts are imported in, which places the two-digit years of YYYY-MM-DD dates.
constexpr int IMPORT_YEAR = 2026;

void any_text(const std::string& text) {
    const auto imported = formats::import_schedule_text(text, IMPORT_YEAR);
    if (!imported.ok()) {
        FUZZ_CHECK(imported.error().rfind("line ", 0) == 0, "message: " + imported.error());
        return;
    }
    const std::string exported = formats::export_schedule_text(imported.value());
    const auto again = formats::import_schedule_text(exported, IMPORT_YEAR);
    FUZZ_CHECK(again.ok(), "an exported record is refused: " + again.error());
    FUZZ_CHECK(again.value() == imported.value(), "export then import changed the record");
}

void any_record(const std::string& bytes) {
    dbio::ScheduleBytes record;
    record.fill(' ');
    std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), record.size()));
    const auto imported =
        formats::import_schedule_text(formats::export_schedule_text(record), IMPORT_YEAR);
    FUZZ_CHECK(imported.ok(), "an exported record is refused: " + imported.error());
    FUZZ_CHECK(imported.value() == record, "export then import changed the record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    any_text(bytes);
    any_record(bytes);
    return 0;
}
