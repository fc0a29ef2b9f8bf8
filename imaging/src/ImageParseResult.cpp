/*
 * Turns a parse result code into readable text; a code without a case is shown by its number.
 */
#include "imaging/ImageParseResult.h"

namespace Image {

std::string getParseResultName(int32_t result) {
    switch (result) {
    case Success: return "Success";
    case Unsupported: return "Unsupported";
    case Failed: return "Failed";
    case Canceled: return "Canceled";
    }
    return "(EImageParseResult) " + std::to_string(result);
}

}  // namespace Image
