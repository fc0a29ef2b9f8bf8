/*
 * Runs QTKParser over the data and copies the picture size and the camera's brand and model into
 * the FileInfo record. The type is always ftQTK for an accepted file, whichever of the two
 * signatures in the registry led here.
 */
#include "FileTypeQTK.h"

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/QTKParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeQTK::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeQTK>(view, size, info);
}

bool FileTypeQTK::analyze() {
    QTKParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    // Width and height are set together or not at all.
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (!parser.getDeviceBrand().empty()) m_info->setDeviceBrand(parser.getDeviceBrand());
    if (!parser.getDeviceModel().empty()) m_info->setDeviceModel(parser.getDeviceModel());
    m_info->setFileType(ftQTK);
    return true;
}

}  // namespace FileInf
