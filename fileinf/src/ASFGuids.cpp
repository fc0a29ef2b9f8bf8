#include "ASFGuids.h"

namespace FileInf {

namespace {

using ASFGuids::fromText;

// Every GUID the format's definition lists. The Header Object's GUID appears
// twice: the definition gives it for the Compatibility Object as well.
constexpr ASFGuid knownGuids[] = {
    // Top-level objects.
    fromText("75B22630-668E-11CF-A6D9-00AA0062CE6C"),  // Header
    fromText("75B22636-668E-11CF-A6D9-00AA0062CE6C"),  // Data
    fromText("33000890-E5B1-11CF-89F4-00A0C90349CB"),  // Simple Index
    fromText("D6E229D3-35DA-11D1-9034-00A0C90349BE"),  // Index
    fromText("FEB103F8-12AD-4C64-840F-2A1D2F7AD48C"),  // Media Object Index
    fromText("3CB73FD0-0C4A-4803-953D-EDF7B6228F0C"),  // Timecode Index
    // Header objects.
    fromText("8CABDCA1-A947-11CF-8EE4-00C00C205365"),  // File Properties
    fromText("B7DC0791-A9B7-11CF-8EE6-00C00C205365"),  // Stream Properties
    fromText("5FBF03B5-A92E-11CF-8EE3-00C00C205365"),  // Header Extension
    fromText("86D15240-311D-11D0-A3A4-00A0C90348F6"),  // Codec List
    fromText("1EFB1A30-0B62-11D0-A39B-00A0C90348F6"),  // Script Command
    fromText("F487CD01-A951-11CF-8EE6-00C00C205365"),  // Marker
    fromText("D6E229DC-35DA-11D1-9034-00A0C90349BE"),  // Bitrate Mutual Exclusion
    fromText("75B22635-668E-11CF-A6D9-00AA0062CE6C"),  // Error Correction
    fromText("75B22633-668E-11CF-A6D9-00AA0062CE6C"),  // Content Description
    fromText("D2D0A440-E307-11D2-97F0-00A0C95EA850"),  // Extended Content Description
    fromText("2211B3FA-BD23-11D2-B4B7-00A0C955FC6E"),  // Content Branding
    fromText("7BF875CE-468D-11D1-8D82-006097C9A2B2"),  // Stream Bitrate Properties
    fromText("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E"),  // Content Encryption
    fromText("298AE614-2622-4C17-B935-DAE07EE9289C"),  // Extended Content Encryption
    fromText("2211B3FC-BD23-11D2-B4B7-00A0C955FC6E"),  // Digital Signature
    fromText("1806D474-CADF-4509-A4BA-9AABCB96AAE8"),  // Padding
    // Header Extension objects.
    fromText("14E6A5CB-C672-4332-8399-A96952065B5A"),  // Extended Stream Properties
    fromText("A08649CF-4775-4670-8A16-6E35357566CD"),  // Advanced Mutual Exclusion
    fromText("D1465A40-5A79-4338-B71B-E36B8FD6C249"),  // Group Mutual Exclusion
    fromText("D4FED15B-88D3-454F-81F0-ED5C45999E24"),  // Stream Prioritization
    fromText("A69609E6-517B-11D2-B6AF-00C04FD908E9"),  // Bandwidth Sharing
    fromText("7C4346A9-EFE0-4BFC-B229-393EDE415C85"),  // Language List
    fromText("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA"),  // Metadata
    fromText("44231C94-9498-49D1-A141-1D134E457054"),  // Metadata Library
    fromText("D6E229DF-35DA-11D1-9034-00A0C90349BE"),  // Index Parameters
    fromText("6B203BAD-3F11-48E4-ACA8-D7613DE2CFA7"),  // Media Object Index Parameters
    fromText("F55E496D-9797-4B5D-8C8B-604DFE9BFB24"),  // Timecode Index Parameters
    fromText("75B22630-668E-11CF-A6D9-00AA0062CE6C"),  // Compatibility (as the definition gives it)
    fromText("43058533-6981-49E6-9B74-AD12CB86D58C"),  // Advanced Content Encryption
    // Stream types.
    fromText("F8699E40-5B4D-11CF-A8FD-00805F5C442B"),  // Audio Media
    fromText("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B"),  // Video Media
    fromText("59DACFC0-59E6-11D0-A3AC-00A0C90348F6"),  // Command Media
    fromText("B61BE100-5B4E-11CF-A8FD-00805F5C442B"),  // JFIF Media
    fromText("35907DE0-E415-11CF-A917-00805F5C442B"),  // Degradable JPEG Media
    fromText("91BD222C-F21C-497A-8B6D-5AA86BFC0185"),  // File Transfer Media
    fromText("3AFB65E2-47EF-40F2-AC2C-70A90D71D343"),  // Binary Media
    fromText("776257D4-C627-41CB-8F81-7AC7FF1C40CC"),  // Web Stream Media Subtype
    fromText("DA1E6B13-8359-4050-B398-388E965BF00C"),  // Web Stream Format
    // Error correction types.
    fromText("20FB5700-5B55-11CF-A8FD-00805F5C442B"),  // No Error Correction
    fromText("BFC3CD50-618F-11CF-8BB2-00AA00B4E220"),  // Audio Spread
    // Reserved.
    fromText("ABD3D211-A9BA-11CF-8EE6-00C00C205365"),  // Reserved 1
    fromText("86D15241-311D-11D0-A3A4-00A0C90348F6"),  // Reserved 2
    fromText("4B1ACBE3-100B-11D0-A39B-00A0C90348F6"),  // Reserved 3
    fromText("4CFEDB20-75F6-11CF-9C0F-00A0C90349CB"),  // Reserved 4
    // Content encryption system.
    fromText("7A079BB6-DAA4-4E12-A5CA-91D38DC11A8D"),  // Network devices DRM
    // Mutual exclusion types.
    fromText("D6E22A00-35DA-11D1-9034-00A0C90349BE"),  // Language
    fromText("D6E22A01-35DA-11D1-9034-00A0C90349BE"),  // Bitrate
    fromText("D6E22A02-35DA-11D1-9034-00A0C90349BE"),  // Unknown
    // Bandwidth sharing types.
    fromText("AF6060AA-5197-11D2-B6AF-00C04FD908E9"),  // Exclusive
    fromText("AF6060AB-5197-11D2-B6AF-00C04FD908E9"),  // Partial
    // Payload extension systems.
    fromText("399595EC-8667-4E2D-8FDB-98814CE76C1E"),  // Timecode
    fromText("E165EC0E-19ED-45D7-B4A7-25CBD1E28E9B"),  // File Name
    fromText("D590DC20-07BC-436C-9CF7-F3BBFBF1A4DC"),  // Content Type
    fromText("1B1EE554-F9EA-4BC8-821A-376B74E4C4B8"),  // Pixel Aspect Ratio
    fromText("C6BD9450-867F-4907-83A3-C77921B733AD"),  // Sample Duration
    fromText("6698B84E-0AFA-4330-AEB2-1C0A98D7A44D"),  // Encryption Sample ID
};
static_assert(sizeof knownGuids / sizeof knownGuids[0] == 62);

}  // namespace

bool isKnownASFGuid(const uint8_t* bytes) {
    for (const ASFGuid& guid : knownGuids)
        if (ASFGuids::equals(bytes, guid)) return true;
    return false;
}

}  // namespace FileInf
