#pragma once
// QuickTake camera images ("qktk" from the QuickTake 100, "qktn" from the 150
// and 200): the camera, the picture size and where the file ends.
//
// Results: 0 recognised (with the end when asked for); 1 a "qktn" file whose
// end marker was not found; 2 not a QuickTake image, or too short for the
// fields read. The view is not owned and must outlive the parser.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class QTKParser : public Parser {
public:
    explicit QTKParser(Utils::DataView* view);
    ~QTKParser() override;

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    const std::string& getDeviceBrand() const { return m_deviceBrand; }
    const std::string& getDeviceModel() const { return m_deviceModel; }

protected:
    int doParse() override;
    void reset() override;

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::string m_deviceBrand;
    std::string m_deviceModel;
};

}  // namespace FileInf
