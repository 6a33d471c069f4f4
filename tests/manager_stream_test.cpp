// The stream operations of both managers on the buffer they work in: nothing
// is written or read outside it, whichever pointer into it they are handed.
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/probes.h"
#include "test_support.h"

namespace {

using zordev_probe::DevInfoProbe;
using zordev_probe::FlashProbe;

// What differs between the two: how a manager that loads nothing is made, and
// the text operations (the device's take the empty-text rule and the tag).
DevInfoProbe unloaded(DevInfoProbe*) { return DevInfoProbe(true); }
FlashProbe unloaded(FlashProbe*) { return FlashProbe(); }

void dump_text(DevInfoProbe& probe, BYTE** data, DWORD& index, const std::string& text) {
  probe.dump_string_to_database(data, index, true, text, ZORDEV_MANAGER_DEVID_STR);
}
void dump_text(FlashProbe& probe, BYTE** data, DWORD& index, const std::string& text) {
  probe.dump_string_to_database(data, index, text);
}
void get_text(DevInfoProbe& probe, BYTE* data, DWORD& index, std::string* text) {
  probe.get_string_data(data, index, true, text);
}
void get_text(FlashProbe& probe, BYTE* data, DWORD& index, std::string* text) {
  probe.get_string_data(data, index, text);
}

BYTE text_tag(const DevInfoProbe&) { return ZORDEV_MANAGER_DEVID_STR; }
BYTE text_tag(const FlashProbe&) { return ZORDEV_MANAGER_STRING; }

template <typename Probe>
class ManagerStream : public testing::Test {};

using Probes = testing::Types<DevInfoProbe, FlashProbe>;
TYPED_TEST_SUITE(ManagerStream, Probes);

TYPED_TEST(ManagerStream, OperationsStayInsideTheirBuffer) {
  TypeParam probe = unloaded(static_cast<TypeParam*>(nullptr));
  std::vector<BYTE> buffer(8);
  BYTE* data = buffer.data();
  DWORD index = 0;
  // No buffer yet: nothing to work in.
  EXPECT_REPORT(probe.dump_bool_to_database(&data, index, "TRUE"), "data inside the stream buffer");
  EXPECT_REPORT(probe.get_dword(buffer.data(), index), "data inside the stream buffer");
  {
    const typename TypeParam::STREAM_SCOPE scope(probe, buffer.data(), 6);
    probe.dump_bool_to_database(&data, index, "TRUE");
    dump_text(probe, &data, index, "ab");
    EXPECT_EQ(6u, index);
    EXPECT_EQ((std::vector<BYTE>{ZORDEV_MANAGER_BOOL, 1, text_tag(probe), 2, 'a', 'b', 0, 0}), buffer);
    EXPECT_REPORT(probe.dump_bool_to_database(&data, index, "FALSE"), "index + count <= capacity");
    BYTE* outside = buffer.data() + 7;
    DWORD at = 0;
    EXPECT_REPORT(probe.dump_bool_to_database(&outside, at, "FALSE"), "data inside the stream buffer");
    EXPECT_REPORT(probe.dump_value_to_database(&outside, at, "1", 1), "data inside the stream buffer");

    index = 0;
    bool flag = false;
    std::string text = "stale";
    probe.get_bool_data(buffer.data(), index, &flag);
    get_text(probe, buffer.data(), index, &text);
    EXPECT_TRUE(flag);
    EXPECT_EQ("ab", text);
    const DWORD end = index;
    DWORD value = 0;
    EXPECT_REPORT(probe.get_dword_data(buffer.data(), index, &value), "index + count <= size");
    index = end;
    EXPECT_REPORT(probe.get_dword(buffer.data(), index), "index + count <= size");
    // A reader handed a pointer into the buffer has only the rest of it.
    index = 0;
    EXPECT_REPORT(get_text(probe, buffer.data() + 3, index, &text), "index + count <= size");
    index = 5;
    EXPECT_REPORT(get_text(probe, buffer.data() + 1, index, &text), "index + count <= size");
  }
  std::vector<BYTE> end1 = {'E', 'N', 'D', '1'};
  const typename TypeParam::STREAM_SCOPE scope(probe, end1.data(), 4);
  index = 0;
  EXPECT_REPORT(probe.confirm_database_end(end1.data(), index), "data[index++] == '2'");
  EXPECT_EQ(4u, index);
  index = 0;
  probe.confirm_data_type_end(end1.data(), index);
  EXPECT_EQ(4u, index);
}

}  // namespace
