#pragma once
// Texts of the system report that the controller writes into the log at start.
#include <cstdint>
#include <string>

namespace Application {

// "2 DOMAIN_CONTROLLER"; a number without a name gives the number and a blank.
std::string formatProductType(uint8_t productType);
// "784 - PERSONAL SINGLEUSERTS TERMINAL": the mask in decimal, " - ", the names
// of its set bits in a fixed order, and bits without a name as one "0x%04x".
std::string formatSuiteMask(uint16_t suiteMask);

}  // namespace Application
