/*
 * Holds a constant table that ties byte patterns at fixed offsets to file formats, and two helpers
 * that tell how many slots of a row are in use. Rows 0 to 53 carry priorities from 50 to 250 and
 * sizeUnknown 0, while rows 54 to 176 are uniform in priority 255, checkFirst 0 and sizeUnknown 1.
 * A row does not store how many signatures or type ids it lists: the slots left over stay zero,
 * and the helpers find the end of a list by its first zero. The helpers only read the record
 * passed in and keep no state between calls.
 */
#include "recognition/ContentTypeTable.h"

#include "fileinf/FileTypes.h"

// Signatures are written as the bytes they match: hex escapes for binary
// bytes, plain text for printable runs (trailing blanks inside the quotes are
// part of the pattern). Each row: name, priority, checkFirst, sizeUnknown,
// signatures, mode, flags, minSize, maxSize, FileType ids, properties.

namespace ContentRecognition {

// A hex escape takes in every hex digit that follows, so a literal is split where text starts with
// one: "\x01dss" would read 01d as one number. Rows may overlap, so a match alone does not settle
// the type: 00 00 01 BA fits rows 19, 24 and 40, and rows 13 and 17 share FF D8 FF. The number in
// sig is the pattern's offset, nonzero only in rows 26 and 48. Some maxSize values, such as
// 4294967296, need more than 32 bits. Too many rows fail to compile, but too few leave empty
// records at the end, so contentTypeTableSize must change with the rows.
const ContentTypeRecord contentTypeTable[contentTypeTableSize] = {
    // Types whose recognizer sizes the file.
    // 0 AdobeDirectorCompressedResource
    {"Adobe Director Compressed Resource", 150, 0, 0, {sig(0, "XFIR")}, 0, 0, 512, 134217728, {ftAdobeDCR}, {}},
    // 1 AdvancedAudioCoding
    {"Advanced Audio Coding", 250, 1, 0, {sig(0, "\xFF"), sig(0, "ID3")}, 0, FlagTempDisable, 512, 134217728, {ftAAC}, {}},
    // 2 AdvancedSystemsFormat
    {"Advanced Systems Format", 150, 0, 0, {sig(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C")}, 0, 0, 512, 134217728, {ftASF, ftWMV, ftWMA}, {}},
    // 3 AIFF
    {"AIFF/AIFC Sound", 150, 0, 0, {sig(0, "FORM")}, 0, 0, 32, 134217728, {ftIFF, ftAIFF, ftAIFC, ft8SVX, ft16SV, ftILBM, ftANIM}, {}},
    // 4 AMR
    {"Adaptive Multi-Rate", 150, 0, 0, {sig(0, "#!AMR" "\x0A")}, 0, 0, 512, 16777216, {ftAMR}, {}},
    // 5 AppleQuickTake
    {"Apple QuickTake", 150, 0, 0, {sig(0, "qktk"), sig(0, "qktn")}, 0, 0, 512, 16777216, {ftQTK}, {}},
    // 6 ArchiverRobertJung
    {"Archived by Robert Jung", 200, 1, 0, {sig(0, "\x60\xEA")}, 0, 0, 512, 134217728, {ftARJ}, {}},
    // 7 AutocadDrawing
    {"AutoCAD Drawing", 200, 0, 0, {sig(0, "AC10")}, 0, 0, 512, 134217728, {ftDWG}, {}},
    // 8 Bitmap
    {"Windows Bitmap", 250, 1, 0, {sig(0, "\x42\x4D"), sig(0, "\x42\x52")}, 0, 0, 512, 134217728, {ftBMP, ftBMPRaw}, {}},
    // 9 Cabinet
    {"Microsoft Cabinet", 150, 0, 0, {sig(0, "MSCF" "\x00\x00\x00\x00")}, 0, 0, 512, 1073741824, {ftCAB}, {}},
    // 10 CanonCRW
    {"Canon CRW", 100, 0, 0, {sig(0, "\x49\x49\x1A\x00\x00\x00" "HEAPCCDR"), sig(0, "\x4D\x4D\x00\x00\x00\x1A" "HEAPCCDR")}, 0, 0, 512, 134217728, {ftCRW}, {}},
    // 11 CHM
    {"Compiled HTML Help", 150, 0, 0, {sig(0, "ITSF")}, 0, 0, 32, 134217728, {ftCHM}, {}},
    // 12 DigitalSpeechStandard
    {"Digital Speech Standard", 150, 0, 0, {sig(0, "\x01" "dss" "\x01\x00"), sig(0, "\x02" "dss" "\x01\x00"), sig(0, "\x03" "ds2" "\x02\x00")}, 0, 0, 512, 16777216, {ftDSS, ftDS2}, {}},
    // 13 ExifJPEG
    {"Exif JPEG", 250, 1, 0, {sig(0, "\xFF\xD8\xFF")}, 0, 0, 512, 33554432, {ftExifJPEG, ftMPO}, {}},
    // 14 FLV
    {"Adobe FLV Video", 150, 0, 0, {sig(0, "FLV")}, 0, 0, 512, 2147483648, {ftFLV}, {}},
    // 15 FoveonX3F
    {"Foveon X3F", 150, 0, 0, {sig(0, "FOVb")}, 0, 0, 512, 134217728, {ftX3F}, {}},
    // 16 FujifilmRAF
    {"Fujifilm RAF", 100, 0, 0, {sig(0, "FUJIFILMCCD-RAW ")}, 0, 0, 512, 67108864, {ftRAF}, {}},
    // 17 GenericJPEG
    {"Generic JPEG", 250, 1, 0, {sig(0, "\xFF\xD8\xFF")}, 0, 0, 512, 33554432, {ftGenericJPEG}, {}},
    // 18 GraphicsInterchangeFormat
    {"Graphics Interchange Format", 150, 1, 0, {sig(0, "GIF8")}, 0, 0, 32, 2097152, {ftGIF}, {}},
    // 19 IconCursor
    {"Windows Icon And Cursor", 150, 0, 0, {sig(0, "\x00\x00\x01"), sig(0, "\x00\x00\x02")}, 0, 0, 32, 262144, {ftICO, ftCUR}, {}},
    // 20 JFIFJPEG
    {"JFIF JPEG", 200, 1, 0, {sig(0, "\xFF\xD8\xFF\xE0")}, 0, 0, 128, 33554432, {ftJFIFJPEG}, {}},
    // 21 KodakCommonInfoRAW
    {"Kodak CommonInfo RAW", 100, 0, 0, {sig(0, "KodakCommonInfo ")}, 0, 0, 512, 16777216, {ftKodakCommonInfoRAW}, {}},
    // 22 KodakDC2
    {"Kodak DC2", 150, 1, 0, {sig(0, "\x01\x20\x01\x00\x00\x00"), sig(0, "\x01\x20\x0D\x00\x00\x00"), sig(0, "\x01\x20\x01\x00\x01\x00"), sig(0, "\x01\x20\x0D\x00\x01\x00")}, 0, 0, 512, 16777216, {ftDC2}, {}},
    // 23 MinoltaMRW
    {"Minolta MRW", 100, 0, 0, {sig(0, "\x00" "MRM")}, 0, 0, 512, 67108864, {ftMRW}, {}},
    // 24 MPEG
    {"Motion Picture Experts Group Video", 200, 0, 0, {sig(0, "\x00\x00\x01\xBA")}, 0, FlagTempDisable, 512, 4294967296, {ftMPEG1, ftMPEG2, ftMOD}, {}},
    // 25 MPEG3
    {"Moving Picture Experts Group 3 Audio", 250, 1, 0, {sig(0, "\xFF"), sig(0, "ID3")}, 0, FlagTempDisable, 512, 134217728, {ftMP3}, {}},
    // 26 MTS
    {"MPEG Transport Stream", 150, 1, 0, {sig(0, "\x47"), sig(4, "\x47")}, 0, FlagTempDisable, 37600, 17179869184, {ftMTS}, {}},
    // 27 MusicalInstrumentDigitalInterface
    {"Musical Instrument Digital Interface", 150, 0, 0, {sig(0, "MThd")}, 0, 0, 64, 4194304, {ftMID}, {}},
    // 28 MXF
    {"MXF Video", 150, 0, 0, {sig(0, "\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02")}, 0, 0, 512, 4294967296, {ftMXF}, {}},
    // 29 NikonNDF
    {"Nikon NDF", 150, 0, 0, {sig(0, "NDF0")}, 0, 0, 512, 134217728, {ftNDF}, {}},
    // 30 OGG
    {"OGG Container", 150, 1, 0, {sig(0, "OggS" "\x00\x02")}, 0, 0, 128, 33554432, {ftOGG}, {}},
    // 31 OLEStream
    {"Microsoft OLE Stream", 150, 0, 0, {sig(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")}, 0, 0, 512, 134217728, {ftOLEStream, ftDOC, ftDOT, ftPPT, ftXLS, ftPUB, ftJTD}, {}},
    // 32 OlympusORF
    {"Olympus ORF LSB", 100, 1, 0, {sig(0, "IIR"), sig(0, "\x4D\x4D")}, 0, 0, 512, 134217728, {ftORF}, {}},
    // 33 PaintShopPro
    {"Paint Shop Pro Image", 100, 0, 0, {sig(0, "Paint Shop Pro I")}, 0, 0, 512, 134217728, {ftPSP}, {}},
    // 34 PanasonicRAW
    {"Panasonic/Leica Raw", 100, 1, 0, {sig(0, "IIU" "\x00")}, 0, 0, 512, 134217728, {ftLeicaPanasonicRAW, ftRW2}, {}},
    // 35 PDF
    {"Portable Document Format", 150, 0, 0, {sig(0, "%PDF-"), sig(0, "%!PS-Adobe")}, 0, 0, 512, 536870912, {ftPDF, ftAI, ftEPS}, {}},
    // 36 PhaseOneRawTIF
    {"Phase One Raw", 100, 1, 0, {sig(0, "IIII"), sig(0, "MMMM")}, 0, 0, 512, 268435456, {ftPhaseOneRawTIF}, {}},
    // 37 PhotoShopData
    {"PhotoShop Data", 150, 0, 0, {sig(0, "8BPS")}, 0, 0, 512, 536870912, {ftPSD, ftCS1}, {}},
    // 38 PortableExecutable
    {"Portable Executable", 250, 1, 0, {sig(0, "\x4D\x5A")}, 0, 0, 4096, 1073741824, {ftDLL, ftEXE}, {}},
    // 39 PortableNetworkGraphics
    {"Portable Network Graphics", 50, 0, 0, {sig(0, "\x89" "PNG" "\x0D\x0A\x1A\x0A")}, 0, 0, 64, 16777216, {ftPNG}, {}},
    // 40 QuickTime
    {"QuickTime", 250, 1, 0, {sig(0, "\x00")}, 0, FlagTempDisable, 512, 4294967296, {ftMOV, ftMP4, ftM4B, ftM4P, ftM4V, ftM4A, ft3GP, ft3G2, ftSKM, ftMSNV, ftJP2, ftJPM, ftJPX, ftF4V, ftF4P, ftF4A, ftF4B, ftMAF, ftMJ2S, ftMJP2, ftHEIC, ftHEIF, ftAVIF}, {}},
    // 41 RoshalArchive
    {"Roshal Archive", 150, 0, 0, {sig(0, "Rar!" "\x1A\x07\x00"), sig(0, "Rar!" "\x1A\x07\x01\x00")}, 0, 0, 512, 1073741824, {ftRAR}, {}},
    // 42 RealAudio
    {"Real Audio", 150, 0, 0, {sig(0, ".ra" "\xFD")}, 0, 0, 512, 134217728, {ftRA}, {}},
    // 43 RealMedia
    {"Real Media", 150, 0, 0, {sig(0, ".RMF")}, 0, 0, 512, 1073741824, {ftRMV, ftRMA}, {}},
    // 44 ResourceInterchangeFileFormat
    {"Resource Interchange File Format", 150, 1, 0, {sig(0, "RIF")}, 0, 0, 512, 4294967296, {ftAVI, ftWAV, ftRMI, ftCDR, ftCDT, ftPAT, ftCMX, ftANI, ftDLS, ftWEBP, ftRIFF}, {}},
    // 45 RTF
    {"Rich Text Format", 150, 0, 0, {sig(0, "\x7B\x5C" "rtf")}, 0, 0, 512, 134217728, {ftRTF}, {}},
    // 46 ShockwaveFlash
    {"Shockwave Flash", 200, 0, 0, {sig(0, "FWS"), sig(0, "CWS")}, 0, 0, 512, 134217728, {ftSWF}, {}},
    // 47 SinarIA
    {"Sinar IA", 100, 1, 0, {sig(0, "PWAD")}, 0, 0, 512, 268435456, {ftIA}, {}},
    // 48 TapeArchive
    {"Tape Archive", 250, 1, 0, {sig(257, "ustar"), sig(154, "\x00" " ")}, 0, FlagTempDisable, 512, 1073741824, {ftTAR}, {}},
    // 49 TaggedImageFileFormat
    {"Tagged Image File Format", 150, 1, 0, {sig(0, "II*" "\x00"), sig(0, "\x4D\x4D\x00\x2A")}, 0, 0, 512, 536870912, {ftTIFF, ftDNG, ftCR2, ftNRW, ftNEF, ftPEF, ftSRF, ftSTI, ftSR2, ftARW, ftKDC, ftK25, ftERF, ftDCR, ft3FR, ftFFF, ftMEF, ftMOS, ftHDR}, {}},
    // 50 UnixArchive
    {"Unix ar Archive", 150, 0, 0, {sig(0, "!<arch>" "\x0A")}, 0, 0, 32, 4294967296, {ftAR, ftDEB}, {}},
    // 51 WindowsMetaFile
    {"Windows MetaFile", 150, 0, 0, {sig(0, "\xD7\xCD\xC6\x9A\x00\x00"), sig(0, "\x01\x00\x00\x00\x58\x00\x00\x00")}, 0, 0, 128, 134217728, {ftWMF, ftEMF}, {}},
    // 52 ZIP
    {"ZIP Archive", 150, 0, 0, {sig(0, "\x50\x4B\x03\x04")}, 0, 0, 512, 536870912, {ftZIP, ftDOCX, ftPPTX, ftXLSX, ftSXC, ftJAR, ftODT, ftODS, ftODP, ftODG}, {}},
    // 53 ZSoftPCX
    {"ZSoft PCX", 250, 1, 0, {sig(0, "\x0A")}, 0, 0, 512, 33554432, {ftPCX}, {}},

    // Signature-only types: found by signature, ended by the next find or maxSize.
    // 54 123
    {"Lotus 1-2-3 File", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x03\x10\x04")}, 0, 0, 512, 32000000, {ft123}, {}},
    // 55 12M
    {"Lotus 1-2-3 File", 255, 0, 1, {sig(0, "\x00\x1A\x00\x05\x10\x04\x00")}, 0, 0, 512, 32000000, {ft12M}, {}},
    // 56 3DM
    {"OS/X QuickDraw 3D", 255, 0, 1, {sig(0, "3DMF")}, 0, 0, 512, 32000000, {ft3DM}, {}},
    // 57 68K
    {"OS/X System File", 255, 0, 1, {sig(0, "Joy!peffm68k" "\x00\x00\x00\x01")}, 0, 0, 512, 32000000, {ft68K}, {}},
    // 58 ADM
    {"Microsoft System Policy Template", 255, 0, 1, {sig(0, "CLASS ")}, 0, 0, 512, 32000000, {ftADM}, {}},
    // 59 AFM
    {"Adobe Font Metrics", 255, 0, 1, {sig(0, "StartFontMetrics")}, 0, 0, 512, 32000000, {ftAFM}, {}},
    // 60 ANM
    {"DeluxePaint File", 255, 0, 1, {sig(0, "\x04\x01\x00\x00")}, 0, 0, 512, 32000000, {ftANM}, {}},
    // 61 APD
    {"Lotus Printer Driver", 255, 0, 1, {sig(0, "\x50\x44\x0F\x00")}, 0, 0, 512, 32000000, {ftAPD}, {}},
    // 62 AU
    {"Sun Audio File", 255, 0, 1, {sig(0, ".snd")}, 0, 0, 512, 32000000, {ftAU}, {}},
    // 63 AW
    {"Microsoft Answer Wizard", 255, 0, 1, {sig(0, "\x1E\x01\x08\x00\x00\x00\x34\x0C")}, 0, 0, 512, 32000000, {ftAW}, {}},
    // 64 BDR
    {"Microsoft Border Support", 255, 0, 1, {sig(0, "\x58\x54\x01\x00")}, 0, 0, 512, 32000000, {ftBDR}, {}},
    // 65 BOO
    {"Adobe FrameMaker", 255, 0, 1, {sig(0, "<BookFile 5.5")}, 0, 0, 512, 32000000, {ftBOO}, {}},
    // 66 BQY
    {"BrioQuery", 255, 0, 1, {sig(0, "#BRIF")}, 0, 0, 512, 32000000, {ftBQY}, {}},
    // 67 BTR
    {"Btrieve Database", 255, 0, 1, {sig(0, "\x46\x43\x00\x00")}, 0, 0, 512, 32000000, {ftBTR}, {}},
    // 68 CCP
    {"AutoCAD File", 255, 0, 1, {sig(0, "\x3B\x0D\x0A" "; Standard AutoCad Color Pale")}, 0, 0, 512, 32000000, {ftCCP}, {}},
    // 69 CDD
    {"CorelDraw File", 255, 0, 1, {sig(0, "EXPW" "\x00\x01")}, 0, 0, 512, 32000000, {ftCDD}, {}},
    // 70 CGD
    {"CricketGraph", 255, 0, 1, {sig(0, "\x47\x44\x0C\x07\x74")}, 0, 0, 512, 32000000, {ftCGD}, {}},
    // 71 CGG
    {"CricketGraph", 255, 0, 1, {sig(0, "\x64\x00\x47\x47\x0C\x00\x07\x00")}, 0, 0, 512, 32000000, {ftCGG}, {}},
    // 72 CGT
    {"CorelDraw Template", 255, 0, 1, {sig(0, "\x64\x00\x54\x47\x0C\x00\x07\x00")}, 0, 0, 512, 32000000, {ftCGT}, {}},
    // 73 CLASS
    {"Java class file", 255, 0, 1, {sig(0, "\xCA\xFE\xBA\xBE")}, 0, 0, 128, 32000000, {ftCLASS}, {}},
    // 74 CLX
    {"Dictionary File", 255, 0, 1, {sig(0, "SSCE Lexicon")}, 0, 0, 512, 32000000, {ftCLX}, {}},
    // 75 CNT
    {"Microsoft Help Content File", 255, 0, 1, {sig(0, ":Base ")}, 0, 0, 512, 32000000, {ftCNT}, {}},
    // 76 CPI
    {"Microsoft International Code Page", 255, 0, 1, {sig(0, "\xFF" "FONT")}, 0, 0, 512, 32000000, {ftCPI}, {}},
    // 77 CRV
    {"Corel Photo Paint Tone Curve File", 255, 0, 1, {sig(0, "COREL PhotoPaint8 Tone Curve Fil")}, 0, 0, 512, 32000000, {ftCRV}, {}},
    // 78 CV5
    {"Canvas", 255, 0, 1, {sig(0, "\x00" "CANVAS5")}, 0, 0, 512, 32000000, {ftCV5}, {}},
    // 79 CVI
    {"CVI File", 255, 0, 1, {sig(0, "/*+FH")}, 0, 0, 512, 32000000, {ftCVI}, {}},
    // 80 CWL
    {"ClarisWorks Library File", 255, 0, 1, {sig(0, "\x04\x00\x00\x04" "BOBO")}, 0, 0, 512, 32000000, {ftCWL}, {}},
    // 81 DCA
    {"IBM Displaywrite", 255, 0, 1, {sig(0, "\xD2\x04\x03\x00\x00\x00")}, 0, 0, 512, 32000000, {ftDCA}, {}},
    // 82 DRW
    {"Micrografx Designer File", 255, 0, 1, {sig(0, "\x01\xFF\x02\x04\x03\x02\x00\x02")}, 0, 0, 512, 32000000, {ftDRW}, {}},
    // 83 DSN
    {"Microsoft ODBC Data Source", 255, 0, 1, {sig(0, "[ODBC]")}, 0, 0, 512, 32000000, {ftDSN}, {}},
    // 84 DUN
    {"Microsoft Dial-up Numbers", 255, 0, 1, {sig(0, "[Phone]" "\x0D\x0A" "Dial_As")}, 0, 0, 256, 1000000, {ftDUN}, {}},
    // 85 DXF
    {"AutoCAD Data Exchange File", 255, 0, 1, {sig(0, "999" "\x0A" "DXF")}, 0, 0, 512, 32000000, {ftDXF}, {}},
    // 86 EBX
    {"Exceed Basic Compiler", 255, 0, 1, {sig(0, "\x03\x00\xED\xFE\x0B\x04\x00\x00")}, 0, 0, 512, 32000000, {ftEBX}, {}},
    // 87 ECF
    {"Microsoft Extension Configuration", 255, 0, 1, {sig(0, "[General]" "\x0D\x0A" "Display Name")}, 0, 0, 512, 32000000, {ftECF}, {}},
    // 88 EDB
    {"Microsoft Exchange Server Database", 255, 0, 1, {sig(0, "\xEF\xCD\xAB\x89\x50\x05")}, 0, 0, 512, 32000000, {ftEDB}, {}},
    // 89 EudoraMBX
    {"Eudora Mail File", 255, 0, 1, {sig(0, "From ???" "\x40" "???")}, 0, 0, 512, 32000000, {ftEudoraMBX}, {}},
    // 90 FFX
    {"Microsoft Full-text Index", 255, 0, 1, {sig(0, "Microsoft (R) Full-text index fo")}, 0, 0, 512, 128000000, {ftFFX}, {}},
    // 91 FH3
    {"Aldus Freehand File", 255, 0, 1, {sig(0, "AGD2")}, 0, 0, 512, 32000000, {ftFH3}, {}},
    // 92 FH8
    {"Aldus Freehand File", 255, 0, 1, {sig(0, "AGD3")}, 0, 0, 512, 32000000, {ftFH8}, {}},
    // 93 FH9
    {"Aldus Freehand File", 255, 0, 1, {sig(0, "AGD4")}, 0, 0, 512, 32000000, {ftFH9}, {}},
    // 94 FM
    {"FileMakes Pro", 255, 0, 1, {sig(0, "<MakerFile 5.0Y>")}, 0, 0, 512, 32000000, {ftFM}, {}},
    // 95 FM3
    {"Lotus 1-2-3 FM3", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x07\x80\x01\x00")}, 0, 0, 128, 32000000, {ftFM3}, {}},
    // 96 FMB
    {"Lotus 1-2-3 FMB", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x07\x80\x00\x00")}, 0, 0, 128, 32000000, {ftFMB}, {}},
    // 97 FTS1
    {"Microsoft Full-Text Search Index", 255, 0, 1, {sig(0, "This is a placeholder FTS file")}, 0, 0, 512, 32000000, {ftFTS1}, {}},
    // 98 FTS2
    {"Microsoft Full-Text Search Index", 255, 0, 1, {sig(0, "tfMR")}, 0, 0, 512, 32000000, {ftFTS2}, {}},
    // 99 HLP
    {"Microsoft Help File", 255, 0, 1, {sig(0, "\x3F\x5F\x03\x00")}, 0, 0, 512, 32000000, {ftHLP}, {}},
    // 100 HQX
    {"OS/X BinHex Compressed File", 255, 0, 1, {sig(0, "BinHex 4.0")}, 0, 0, 512, 32000000, {ftHQX}, {}},
    // 101 ICM
    {"Kodak Image Color Matching File", 255, 0, 1, {sig(0, "KCMS" "\x02\x00\x00\x00")}, 0, 0, 512, 32000000, {ftICM}, {}},
    // 102 ICW
    {"Microsoft Internet Connection Wizard", 255, 0, 1, {sig(0, "Nationwide")}, 0, 0, 512, 32000000, {ftICW}, {}},
    // 103 IDF
    {"MIDI Instrument Definition", 255, 0, 1, {sig(0, "MMAP")}, 0, 0, 512, 32000000, {ftIDF}, {}},
    // 104 IDX
    {"Outlook Express Index File", 255, 0, 1, {sig(0, "JMF9" "\x04\x00\x01\x00")}, 0, 0, 512, 128000000, {ftIDX}, {}},
    // 105 ILK
    {"Microsoft Linker Database", 255, 0, 1, {sig(0, "Microsoft Linker Database")}, 0, 0, 512, 128000000, {ftILK}, {}},
    // 106 IMG
    {"GEM Raster File", 255, 0, 1, {sig(0, "\xEB\x3C\x90\x2A")}, 0, 0, 512, 32000000, {ftIMG}, {}},
    // 107 IND
    {"Microsoft Full-text Search Index", 255, 0, 1, {sig(0, "\xF8\xE8\x71\x01\x64\x00\x00\x02")}, 0, 0, 512, 128000000, {ftIND}, {}},
    // 108 ISU
    {"Microsoft Uninstall Script", 255, 0, 1, {sig(0, "\x71\xA8\x00\x00\x01\x02")}, 0, 0, 512, 32000000, {ftISU}, {}},
    // 109 LDB
    {"Microsoft Access Record-Locking Info", 255, 0, 1, {sig(0, "Admin")}, 0, 0, 512, 32000000, {ftLDB}, {}},
    // 110 LIB
    {"Microsoft Static Library", 255, 0, 1, {sig(0, "\x13\x5D\x65\x8C\x3A")}, 0, 0, 512, 512000000, {ftLIB}, {}},
    // 111 LNK
    {"Microsoft Shortcut File", 255, 0, 1, {sig(0, "\x4C\x00\x00\x00\x01\x14\x02\x00")}, 0, 0, 32, 2048, {ftLNK}, {}},
    // 112 LWP
    {"WordPro File", 255, 0, 1, {sig(0, "WordPro")}, 0, 0, 512, 32000000, {ftLWP}, {}},
    // 113 LotusFMT
    {"Lotus 1-2-3 FMT", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x06\x80\x02\x00")}, 0, 0, 128, 32000000, {ftLotusFMT}, {}},
    // 114 MAC
    {"MacPaint File", 255, 0, 1, {sig(0, "\x02\x00\x5B\x1B")}, 0, 0, 512, 32000000, {ftMAC}, {}},
    // 115 MBD
    {"Mbedlet File", 255, 0, 1, {sig(0, "<MBEDLET>")}, 0, 0, 512, 32000000, {ftMBD}, {}},
    // 116 MBW
    {"Mbed Wizard File", 255, 0, 1, {sig(0, "mbw")}, 0, 0, 256, 8000000, {ftMBW}, {}},
    // 117 MCD
    {"MathCad Document", 255, 0, 1, {sig(0, ".MCDCOMPRESSION")}, 0, 0, 512, 32000000, {ftMCD}, {}},
    // 118 MDB
    {"Microsoft Access Database", 255, 0, 1, {sig(0, "Standard Jet DB")}, 0, 0, 512, 512000000, {ftMDB}, {}},
    // 119 MIF
    {"Microsoft Management Info", 255, 0, 1, {sig(0, "<MIFFile 4.0")}, 0, 0, 512, 32000000, {ftMIF}, {}},
    // 120 MPD
    {"Microsoft Miniport Driver", 255, 0, 1, {sig(0, "SZDD")}, 0, 0, 512, 32000000, {ftMPD}, {}},
    // 121 MSV
    {"Sony Digital Voice Recorder File", 255, 0, 1, {sig(0, "MS_VOICE")}, 0, 0, 512, 32000000, {ftMSV}, {}},
    // 122 MapGuidePDB
    {"Map & Guide Palm Database File", 255, 0, 1, {sig(0, "DATA")}, 0, 0, 512, 32000000, {ftMapGuidePDB}, {}},
    // 123 MicrosoftFMT
    {"Microsoft Printer Driver", 255, 0, 1, {sig(0, "Paper Format Description File")}, 0, 0, 512, 32000000, {ftMicrosoftFMT}, {}},
    // 124 MicrosoftPDB
    {"Microsoft C/C++ program database", 255, 0, 1, {sig(0, "Microsoft C/C++ program database")}, 0, 0, 512, 128000000, {ftMicrosoftPDB}, {}},
    // 125 NLM
    {"NetWare Loadable Module", 255, 0, 1, {sig(0, "NetWare Loadable Module")}, 0, 0, 512, 32000000, {ftNLM}, {}},
    // 126 NSF
    {"Lotus Notes File", 255, 0, 1, {sig(0, "\x1A\x00\x00\x03\x00\x00\x14\x00")}, 0, 0, 512, 32000000, {ftNSF}, {}},
    // 127 NTF
    {"Lotus Notes File", 255, 0, 1, {sig(0, "\x1A\x00\x00\x03\x00\x00\x11\x00")}, 0, 0, 512, 32000000, {ftNTF}, {}},
    // 128 OTP
    {"CFW Graphics 3D CADE Plot", 255, 0, 1, {sig(0, "CPYA")}, 0, 0, 512, 32000000, {ftOTP}, {}},
    // 129 OutlookMBX
    {"Outlook Express Mailbox", 255, 0, 1, {sig(0, "JMF6" "\x03\x00\x01\x00")}, 0, 0, 512, 32000000, {ftOutlookMBX}, {}},
    // 130 P3C
    {"Project Planner Compressed File", 255, 0, 1, {sig(0, "\x0C\x46\x86\x00\x00\x10\x00\x00")}, 0, 0, 512, 32000000, {ftP3C}, {}},
    // 131 PBD
    {"PowerBuilder File", 255, 0, 1, {sig(0, "HDR*PowerBuilder")}, 0, 0, 512, 32000000, {ftPBD}, {}},
    // 132 PFB
    {"Adobe Font File", 255, 0, 1, {sig(0, "%!PS-AdobeFont-1.0")}, 0, 0, 512, 32000000, {ftPFB}, {}},
    // 133 PIC
    {"OS/X QuickDraw File", 255, 0, 1, {sig(0, "\x02\xFF\x0C\x00")}, 0, 0, 512, 32000000, {ftPIC}, {}},
    // 134 PKR
    {"PGP public keyring", 255, 0, 1, {sig(0, "\x99\x01\xA2\x04\x3C")}, 0, 0, 512, 32000000, {ftPKR}, {}},
    // 135 PP5
    {"Picture Publisher File", 255, 0, 1, {sig(0, "PPUBII")}, 0, 0, 512, 32000000, {ftPP5}, {}},
    // 136 PPC
    {"OS/X System File", 255, 0, 1, {sig(0, "Joy!peffpwpc" "\x00\x00\x00\x01")}, 0, 0, 512, 32000000, {ftPPC}, {}},
    // 137 PRC1
    {"Palm Application/Library", 255, 0, 1, {sig(0, "libr")}, 0, 0, 512, 32000000, {ftPRC1}, {}},
    // 138 PRC2
    {"Palm Application/Library", 255, 0, 1, {sig(0, "sprf")}, 0, 0, 512, 32000000, {ftPRC2}, {}},
    // 139 PRE
    {"Freelance Presentation File", 255, 0, 1, {sig(0, "\x00\x01\x40\x00" "DEBR" "\x40\x00\x04\x00\x01\x00\x00\x00")}, 0, 0, 512, 32000000, {ftPRE}, {}},
    // 140 PRZ
    {"Freelance Graphics 97 File", 255, 0, 1, {sig(0, "\x00\x01\x0F\x00" "FREELANCE" "\x04\x00\x0A")}, 0, 0, 512, 32000000, {ftPRZ}, {}},
    // 141 PT
    {"Kodak Precision Transform File", 255, 0, 1, {sig(0, "futf" "\x00\x00\x00\x30")}, 0, 0, 512, 32000000, {ftPT}, {}},
    // 142 PWD
    {"Pocket WordPad Document", 255, 0, 1, {sig(0, "\x7B\x5C" "pwd")}, 0, 0, 512, 32000000, {ftPWD}, {}},
    // 143 PWL
    {"Microsoft Windows password file", 255, 0, 1, {sig(0, "\xE3\x82\x85\x96")}, 0, 0, 512, 32000000, {ftPWL}, {}},
    // 144 PWP
    {"Photoworks Album", 255, 0, 1, {sig(0, "SFW95B")}, 0, 0, 512, 32000000, {ftPWP}, {}},
    // 145 PalmMidiPDB
    {"Palm System Midi Sounds", 255, 0, 1, {sig(0, "smfr")}, 0, 0, 512, 32000000, {ftPalmMidiPDB}, {}},
    // 146 QBW
    {"Intuit Quickbook Windows", 255, 0, 1, {sig(0, "MAUI")}, 0, 0, 512, 32000000, {ftQBW}, {}},
    // 147 QDA
    {"Generic Analysis Chart", 255, 0, 1, {sig(0, "\x00\x08\x00\x03\x00\x0E\x03\x02")}, 0, 0, 512, 32000000, {ftQDA}, {}},
    // 148 QXD
    {"QuarkXpress File", 255, 0, 1, {sig(0, "XPR3")}, 0, 0, 512, 32000000, {ftQXD}, {}},
    // 149 REG
    {"Regedit File", 255, 0, 1, {sig(0, "REGEDIT")}, 0, 0, 64, 32000000, {ftREG}, {}},
    // 150 RegistryData
    {"Microsoft Registry File", 255, 0, 1, {sig(0, "regf")}, 0, 0, 512, 32000000, {ftRegistryData}, {}},
    // 151 SAM
    {"Ami Pro", 255, 0, 1, {sig(0, "[ver]")}, 0, 0, 512, 32000000, {ftSAM}, {}},
    // 152 SCC
    {"Microsoft Source Code Control", 255, 0, 1, {sig(0, "SCC = This is a Source Code Cont")}, 0, 0, 512, 32000000, {ftSCC}, {}},
    // 153 SCD
    {"Microsoft Schedule +", 255, 0, 1, {sig(0, "\x97" "ACC")}, 0, 0, 512, 32000000, {ftSCD}, {}},
    // 154 SCM
    {"Lotus ScreenCam", 255, 0, 1, {sig(0, "\x80" "SCMOVv")}, 0, 0, 512, 32000000, {ftSCM}, {}},
    // 155 SFW
    {"Photoworks File", 255, 0, 1, {sig(0, "SFW94A")}, 0, 0, 512, 32000000, {ftSFW}, {}},
    // 156 SHX
    {"Autodesk Compiled Shape File", 255, 0, 1, {sig(0, "AutoCAD-86")}, 0, 0, 512, 32000000, {ftSHX}, {}},
    // 157 SIT
    {"Stuff It Expander", 255, 0, 1, {sig(0, "SIT!")}, 0, 0, 512, 32000000, {ftSIT}, {}},
    // 158 SKR
    {"PGP secret keyring", 255, 0, 1, {sig(0, "\x95\x01\xCF\x04\x36")}, 0, 0, 512, 32000000, {ftSKR}, {}},
    // 159 SLB
    {"AutoCAD Slide Library", 255, 0, 1, {sig(0, "AutoCAD Slide Library 1.0" "\x0D\x0A\x1A\x00\x00\x00\x00")}, 0, 0, 512, 32000000, {ftSLB}, {}},
    // 160 SLD
    {"AutoCAD Slide", 255, 0, 1, {sig(0, "AutoCAD Slide" "\x0D\x0A\x1A\x00")}, 0, 0, 512, 32000000, {ftSLD}, {}},
    // 161 SMI
    {"Lotus SmartIcon", 255, 0, 1, {sig(0, "CSH" "\x0F\x00")}, 0, 0, 512, 32000000, {ftSMI}, {}},
    // 162 SPA
    {"Spectral Data File", 255, 0, 1, {sig(0, "Spectral Data File")}, 0, 0, 512, 32000000, {ftSPA}, {}},
    // 163 TEX
    {"Corel Texture", 255, 0, 1, {sig(0, "TDIPLOOM")}, 0, 0, 512, 32000000, {ftTEX}, {}},
    // 164 TLB
    {"Microsoft OLE type library", 255, 0, 1, {sig(0, "MSFT" "\x02\x00\x01\x00\x00\x00\x00\x00\x09\x04\x00\x00")}, 0, 0, 512, 32000000, {ftTLB}, {}},
    // 165 TLX
    {"Dictionary File", 255, 0, 1, {sig(0, "#LID")}, 0, 0, 512, 32000000, {ftTLX}, {}},
    // 166 TTF
    {"TrueType Font", 255, 0, 1, {sig(0, "LTSH")}, 0, 0, 512, 32000000, {ftTTF}, {}},
    // 167 UPI
    {"Ulead PhotoImpact File Object", 255, 0, 1, {sig(0, "UL6K")}, 0, 0, 512, 32000000, {ftUPI}, {}},
    // 168 URL
    {"Internet Shortcut", 255, 0, 1, {sig(0, "[InternetShortcu")}, 0, 0, 12, 512, {ftURL}, {}},
    // 169 USR
    {"Corel Photo-Paint User Defined File", 255, 0, 1, {sig(0, "COREL PhotoPaint6 User Defined F")}, 0, 0, 512, 32000000, {ftUSR}, {}},
    // 170 VOC
    {"Creative Voice File", 255, 0, 1, {sig(0, "Creative Voice File")}, 0, 0, 512, 32000000, {ftVOC}, {}},
    // 171 VSD
    {"Microsoft Visio File", 255, 0, 1, {sig(0, "\x56\x00\x69\x00\x73\x00\x69\x00\x6F\x00\x44\x00\x6F\x00\x63\x00\x75\x00\x6D\x00\x65\x00\x6E\x00\x74\x00")}, 0, 0, 512, 32000000, {ftVSD}, {}},
    // 172 WK1
    {"Lotus 1-2-3 WK1", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x06\x04\x06\x00")}, 0, 0, 128, 32000000, {ftWK1}, {}},
    // 173 WK3
    {"Lotus 1-2-3 WK3", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x00\x10\x04\x00")}, 0, 0, 128, 32000000, {ftWK3}, {}},
    // 174 WK4
    {"Lotus 1-2-3 WK4", 255, 0, 1, {sig(0, "\x00\x00\x1A\x00\x02\x10\x04\x00")}, 0, 0, 128, 32000000, {ftWK4}, {}},
    // 175 WRI
    {"Microsoft Write", 255, 0, 1, {sig(0, "\x31\xBE\x00\x00\x00\xAB\x00\x00\x00\x00\x00\x00\x00\x00")}, 0, 0, 512, 32000000, {ftWRI}, {}},
    // 176 ZOO
    {"ZOO Archive", 255, 0, 1, {sig(0, "\xDC\xA7\xC4\xFD")}, 0, 0, 512, 32000000, {ftZOO}, {}},
};

// Walks the ids from the front and stops at the first zero, so zero is reserved as the end mark.
// An id with the value 0 would hide itself and every id after it, and a gap in the middle of a
// list would cut the list short. The longest list in the table is QuickTime's with 23 ids,
// followed by the TIFF row with 19, so maxFileTypes can't drop below 23 without losing types. The
// cost grows with the list, so a caller looping over the ids does better to keep the result than
// to call this in the loop condition.
uint32_t countFileTypes(const ContentTypeRecord& record) {
    // Starts at the first slot and serves as both index and count. The bound is tested before the
    // slot is read, and that order matters: a list that fills all maxFileTypes slots has no zero
    // behind it, and reading first would go one element past the end. For the Advanced Systems
    // Format row, slots 0, 1 and 2 hold ftASF, ftWMV and ftWMA, slot 3 is zero, and the loop
    // leaves 3 here.
    uint32_t n = 0;
    while (n < maxFileTypes && record.fileTypes[n] != 0) ++n;
    // The result is also the index of the first unused slot, so the valid ids are at 0 up to one
    // less than this value. It is 0 for an empty record and maxFileTypes for a full list.
    return n;
}

// Counts by length because neither of the other parts of a signature can mark the end. Offset 0 is
// the usual place of a pattern, and a zero byte is a legal pattern: QuickTime's only signature is
// the single byte 00. For the same reason a signature's length has to cover embedded zeros; if it
// were measured up to the first zero byte, that row would seem to have no signatures at all. An
// entry with an empty pattern ends the list, and signatures placed after it are not counted. The
// longest list is Kodak DC2's with four entries, so maxSignatures must be at least 4.
uint32_t countSignatures(const ContentTypeRecord& record) {
    // Moves over the entries in the order they are written in the row. As with the type ids, the
    // bound comes first in the condition so that a row using all maxSignatures slots ends the loop
    // without a read past the array. The Digital Speech Standard row has three patterns of six
    // bytes each, so the loop passes lengths 6, 6 and 6 and stops at 3, either at an empty entry
    // or at the bound.
    uint32_t n = 0;
    while (n < maxSignatures && record.signatures[n].length != 0) ++n;
    // This is the number of entries, not of pattern bytes: the Tape Archive row gives 2, for its
    // patterns at offsets 257 and 154. A record without signatures gives 0, so a loop over the
    // result does nothing for it.
    return n;
}

}  // namespace ContentRecognition
