/*
 * Supplies made-up content types whose recognizers read their answers straight from the scanned
 * bytes, so a test controls each result by what it writes. A record's index in the table doubles
 * as its type number: it picks the factory, the recognizer's record and the types that throw. The
 * register is filled once, and a counter shared by all recognizers tells how many are alive.
 */
#include "FakeContentTypes.h"

#include <stdexcept>
#include <utility>

#include "fileinf/DataView.h"

using namespace ContentRecognition;

namespace RecognitionTest {

namespace {
constexpr uint64_t big = 1 << 20;
int g_live = 0;
}  // namespace

// Rows must stay in the order of the fake type constants, which index this table. TH, PR and EA
// each stand in two rows, so the same bytes fit two types.
const ContentTypeRecord fakeRecords[fakeTypeCount] = {
    {"Sized", 150, 0, 0, {sig(0, "SZ")}, 0, 0, 16, big, {101}, {}},
    {"Checked", 150, 1, 0, {sig(0, "CK")}, 0, 0, 16, big, {102}, {}},
    {"Thrower", 100, 0, 0, {sig(0, "TH")}, 0, 0, 16, big, {103}, {}},
    {"Fallback", 200, 0, 0, {sig(0, "TH")}, 0, 0, 16, big, {104}, {}},
    {"Stream", 150, 0, 0, {sig(0, "ST")}, 0, FlagTempDisable, 16, big, {105}, {}},
    {"PrioB", 200, 0, 0, {sig(0, "PR")}, 0, 0, 16, big, {106}, {}},
    {"PrioA", 50, 0, 0, {sig(0, "PR")}, 0, 0, 16, big, {107}, {}},
    {"Near", 150, 0, 0, {sig(4, "NR")}, 0, 0, 16, big, {108}, {}},
    {"Far", 150, 0, 0, {sig(5000, "FAR!")}, 0, 0, 16, big, {109}, {}},
    {"SpanA", 255, 0, 1, {sig(0, "SA")}, 0, 0, 1, 5000, {110}, {}},
    {"SpanB", 255, 0, 1, {sig(0, "SB")}, 0, 0, 1, 1000000, {111}, {}},
    {"Tiny", 150, 0, 0, {sig(0, "TN")}, 0, 0, 1024, 4096, {112}, {}},
    {"Unexpected", 150, 0, 0, {sig(0, "UX")}, 0, 0, 16, big, {113}, {}},
    {"Early", 10, 0, 1, {sig(0, "EA")}, 0, 0, 1, big, {114}, {}},
    {"Late", 150, 0, 0, {sig(0, "EA")}, 0, 0, 16, big, {115}, {}},
};

namespace {

class FieldRecognizer : public ContentRecognizer {
public:
    FieldRecognizer(Utils::DataView* view, uint32_t type)
        : ContentRecognizer(view, fakeRecords[type]), m_type(type) {
        ++g_live;
    }
    ~FieldRecognizer() override { --g_live; }

    bool checkHeader() override {
        return Utils::DataView::fetchExact(view(), 1, 12)[0] == 'Y';
    }
    uint64_t getFileSize() override {
        // Both throws come before the read and setEnd, so these types fail whatever the data
        // holds.
        if (m_type == fakeThrower) throw Utils::DataAccessError{123, 4};
        if (m_type == fakeUnexpected) throw std::runtime_error("recognizer failure");
        const uint8_t* p = Utils::DataView::fetchExact(view(), 4, 8);
        // The size its own data records.
        setEnd(FileEnd::marked);
        // Little-endian: bytes 00 10 00 00 give 4096. Widening before the shift keeps a top byte
        // of 0x80 or more from turning negative.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

private:
    uint32_t m_type;
};

// The type is a template argument because the factory's only parameter is the view.
template <uint32_t Type>
std::unique_ptr<ContentRecognizer> create(Utils::DataView* view) {
    return std::make_unique<FieldRecognizer>(view, Type);
}

template <uint32_t... Types>
void addAll(ContentTypeRegister& reg, std::integer_sequence<uint32_t, Types...>) {
    (reg.add(fakeRecords[Types], &create<Types>, std::string("ContentRecognizer") + fakeRecords[Types].name), ...);
}

}  // namespace

const ContentTypeRegister& fakeRegister() {
    static const ContentTypeRegister* reg = [] {
        static ContentTypeRegister instance;
        addAll(instance, std::make_integer_sequence<uint32_t, fakeTypeCount>{});
        return &instance;
    }();
    return *reg;
}

int liveFakeRecognizers() { return g_live; }

}  // namespace RecognitionTest
