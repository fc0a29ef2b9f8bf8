/*
 * Orders names so that runs of digits compare by numeric value and other characters byte by byte,
 * in one pass over both names.
 */
#include "devices/linux/NaturalOrder.h"

namespace Devices::Linux {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Without leading zeros the longer run is the larger number.
            while (i + 1 < endA && a[i] == '0') ++i;
            while (j + 1 < endB && b[j] == '0') ++j;
            // For sda2 and sda10 the runs are 1 and 2 digits long, so sda2 comes first; no number
            // is built, so long runs cannot overflow.
            if (endA - i != endB - j) return endA - i < endB - j;
            const int order = a.compare(i, endA - i, b, j, endB - j);
            if (order != 0) return order < 0;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (i < a.size() || j < b.size()) return j < b.size();  // the shorter first
    // Reached by equal names, which give false, and by names differing only in leading zeros: sd01
    // precedes sd1.
    return a < b;
}

}  // namespace Devices::Linux
