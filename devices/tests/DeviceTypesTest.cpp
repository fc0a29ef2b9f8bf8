/*
 * Checks the two ways of turning device enums into text, which differ for values without a name:
 * the stream writers print the enum's type and number, while the property texts stay empty.
 */
#include "devices/DeviceTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace Devices;

// The value is a plain integer so that one table can serve all the enums and include numbers
// outside them.
struct NameCase {
    std::function<std::ostream&(std::ostream&, int32_t)> writer;
    int32_t value;
    const char* expected;
};

template <class Enum>
std::function<std::ostream&(std::ostream&, int32_t)> writerOf(std::ostream& (*fn)(std::ostream&, Enum)) {
    // The return type is spelled out because a lambda would otherwise return the stream by value,
    // and streams cannot be copied.
    return [fn](std::ostream& out, int32_t value) -> std::ostream& { return fn(out, static_cast<Enum>(value)); };
}

TEST(DeviceTypesTest, NameWritersNameEveryValueAndNumberTheRest) {
    const NameCase cases[] = {
        {writerOf(getDeviceClassName), 0, "dcUnknown"},
        {writerOf(getDeviceClassName), 3, "dcVirtual"},
        {writerOf(getDeviceClassName), 4, "(EDeviceClass)4"},
        {writerOf(getPhysicalDeviceTypeName), 2, "pdtRemovableDisk"},
        {writerOf(getPhysicalDeviceTypeName), 5, "pdtOther"},
        {writerOf(getPhysicalDeviceTypeName), 6, "(EPhysicalDeviceType)6"},
        {writerOf(getLogicalDeviceTypeName), 3, "ldtCDDVD"},
        {writerOf(getLogicalDeviceTypeName), -1, "(ELogicalDeviceType)-1"},
        {writerOf(getBusTypeName), 2, "btUSB"},
        {writerOf(getBusTypeName), 7, "btLoopback"},
        {writerOf(getBusTypeName), 8, "btOther"},
        {writerOf(getBusTypeName), 9, "(EBusType)9"},
    };
    for (const NameCase& c : cases) {
        std::ostringstream out;
        out << "[";
        // Chaining the bracket onto the result shows that the writer returns the stream it was
        // given.
        c.writer(out, c.value) << "]";
        EXPECT_EQ(std::string("[") + c.expected + "]", out.str());
    }
}

}  // namespace

namespace {

// Values on both sides of the named range are tried, -1 as well as the first number past the end.
TEST(DeviceTypesTest, PropertyTextsLeaveUnnamedValuesEmpty) {
    using namespace Devices;
    EXPECT_EQ("dcLogical", getPropertyText(dcLogical));
    EXPECT_EQ("pdtCDDVD", getPropertyText(pdtCDDVD));
    EXPECT_EQ("ldtOther", getPropertyText(ldtOther));
    EXPECT_EQ("btLoopback", getPropertyText(btLoopback));
    EXPECT_EQ("", getPropertyText(static_cast<EDeviceClass>(4)));
    EXPECT_EQ("", getPropertyText(static_cast<EPhysicalDeviceType>(-1)));
    EXPECT_EQ("", getPropertyText(static_cast<ELogicalDeviceType>(6)));
    EXPECT_EQ("", getPropertyText(static_cast<EBusType>(9)));
}

}  // namespace
