/*
 * Maps a numeric type id to its name, category, description and extension, maps an extension back
 * to an id, and tells which metadata elements a type can supply. Two parallel constant arrays,
 * both indexed by id, are merged into one lookup table on first use. getFileTypeEntry and
 * findFileTypeByExtension trigger that build themselves, and std::call_once keeps it to a single
 * fill across threads. The name lookups and canReadElement read constant data and do not need the
 * table. Ids arrive as plain uint32_t values, so range checks matter: getFileTypeEntry leaves them
 * to its caller.
 */
#include "fileinf/FileTypes.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>

#include "fileinf/FileInfo.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"

namespace FileInf {

namespace {

// Indexed by type id, so the order must match both the ids and the rows of definitions: position 4
// is "ExifJPEG" here and the "Exif JPEG" row there. A new type needs an entry at the same position
// in both arrays. The explicit ftCount bound makes the compiler refuse surplus strings, but a list
// that is too short still compiles and leaves null pointers at its end, and two swapped names go
// unnoticed.
const char* const fileTypeNames[ftCount] = {
    "Unknown",
    "BMP",
    "BMPRaw",
    "PCX",
    "ExifJPEG",
    "JFIFJPEG",
    "GenericJPEG",
    "MPO",
    "MRW",
    "RAF",
    "PNG",
    "X3F",
    "CRW",
    "NDF",
    "KodakCommonInfoRAW",
    "GIF",
    "PSD",
    "CS1",
    "IA",
    "PhaseOneRawTIF",
    "DC2",
    "QTK",
    "WMF",
    "EMF",
    "TIFF",
    "DNG",
    "CR2",
    "NRW",
    "NEF",
    "PEF",
    "SRF",
    "STI",
    "SR2",
    "ARW",
    "KDC",
    "K25",
    "ERF",
    "DCR",
    "3FR",
    "FFF",
    "MEF",
    "MOS",
    "HDR",
    "ORF",
    "RW2",
    "LeicaPanasonicRAW",
    "MPEG1",
    "MPEG2",
    "MOD",
    "MOV",
    "SKM",
    "3G2",
    "3GP",
    "MP4",
    "M4B",
    "M4P",
    "M4A",
    "M4V",
    "MSNV",
    "JP2",
    "JPM",
    "JPX",
    "F4V",
    "F4P",
    "F4A",
    "F4B",
    "MAF",
    "MJ2S",
    "MJP2",
    "RIFF",
    "AVI",
    "WAV",
    "RMI",
    "CDR",
    "CDT",
    "PAT",
    "CMX",
    "ANI",
    "DLS",
    "WEBP",
    "RMV",
    "RMA",
    "RA",
    "ASF",
    "WMA",
    "WMV",
    "ZIP",
    "DOCX",
    "PPTX",
    "XLSX",
    "SXC",
    "JAR",
    "PDF",
    "AI",
    "EPS",
    "OLEStream",
    "DOC",
    "DOT",
    "PPT",
    "XLS",
    "PUB",
    "JTD",
    "OGG",
    "AAC",
    "AR",
    "DEB",
    "DLL",
    "EXE",
    "IFF",
    "AIFF",
    "AIFC",
    "8SVX",
    "16SV",
    "ILBM",
    "ANIM",
    "CAB",
    "ARJ",
    "MP3",
    "MID",
    "AMR",
    "DSS",
    "DS2",
    "ICO",
    "CUR",
    "FLV",
    "MXF",
    "RTF",
    "MTS",
    "CHM",
    "PSP",
    "DWG",
    "SWF",
    "AdobeDCR",
    "TAR",
    "RAR",
    "123",
    "12M",
    "3DM",
    "68K",
    "ADM",
    "AFM",
    "ANM",
    "APD",
    "AU",
    "AW",
    "BDR",
    "BOO",
    "BQY",
    "BTR",
    "CCP",
    "CDD",
    "CGD",
    "CGG",
    "CGT",
    "CLASS",
    "CLX",
    "CNT",
    "CPI",
    "CRV",
    "CV5",
    "CVI",
    "CWL",
    "DCA",
    "DRW",
    "DSN",
    "DUN",
    "DXF",
    "EBX",
    "ECF",
    "EDB",
    "EudoraMBX",
    "FFX",
    "FH3",
    "FH8",
    "FH9",
    "FM",
    "FM3",
    "FMB",
    "FTS1",
    "FTS2",
    "HLP",
    "HQX",
    "ICM",
    "ICW",
    "IDF",
    "IDX",
    "ILK",
    "IMG",
    "IND",
    "ISU",
    "LDB",
    "LIB",
    "LNK",
    "LWP",
    "LotusFMT",
    "MAC",
    "MBD",
    "MBW",
    "MCD",
    "MDB",
    "MIF",
    "MPD",
    "MSV",
    "MapGuidePDB",
    "MicrosoftFMT",
    "MicrosoftPDB",
    "NLM",
    "NSF",
    "NTF",
    "OTP",
    "OutlookMBX",
    "P3C",
    "PBD",
    "PFB",
    "PIC",
    "PKR",
    "PP5",
    "PPC",
    "PRC1",
    "PRC2",
    "PRE",
    "PRZ",
    "PT",
    "PWD",
    "PWL",
    "PWP",
    "PalmMidiPDB",
    "QBW",
    "QDA",
    "QXD",
    "REG",
    "RegistryData",
    "SAM",
    "SCC",
    "SCD",
    "SCM",
    "SFW",
    "SHX",
    "SIT",
    "SKR",
    "SLB",
    "SLD",
    "SMI",
    "SPA",
    "TEX",
    "TLB",
    "TLX",
    "TTF",
    "UPI",
    "URL",
    "USR",
    "VOC",
    "VSD",
    "WK1",
    "WK3",
    "WK4",
    "WRI",
    "ZOO",
    "ODT",
    "ODS",
    "ODP",
    "ODG",
    "HEIC",
    "HEIF",
    "AVIF",
};

// Indexed by the numeric value of FileCategory, so the order has to follow that enum. The array
// bound is deduced from the list and getCategoryName takes its limit from it, so a category
// appended to the enum but not here reads as "<Unknown>" instead of running past the end.
const char* const categoryNames[] = {"Image", "Video", "Audio", "Text", "Document", "Archive", "Other"};

// The hand-written part of a table row. It holds only an enum and pointers to string literals,
// which live as long as the program, so fillFileTypeTable can copy the pointers without copying or
// owning any text.
struct Definition {
    // What getFileTypeCategory ends up returning. The check in fillFileTypeTable does not look at
    // it: a row left out at the end would be zero-initialised, and category 0 prints as "Image".
    FileCategory category;
    // Text for display. It must be neither null nor empty, or fillFileTypeTable logs the id.
    const char* description;
    // Written in lower case and without a dot, because findFileTypeByExtension lowers its argument
    // and then compares for exact equality; "JPG" stored here could not be found. It need not be
    // unique: ids 4, 5 and 6 share "jpg". It must not be null, since it is compared with a
    // std::string.
    const char* extension;
};

// In id order; the name comes from fileTypeNames.
const Definition definitions[ftCount] = {
    {fcOther, "Unknown File", "xxx"},  // 0 Unknown
    {fcImage, "Windows Bitmap", "bmp"},  // 1 BMP
    {fcImage, "Windows Bitmap Data", "raw"},  // 2 BMPRaw
    {fcImage, "Paintbrush PCX", "pcx"},  // 3 PCX
    {fcImage, "Exif JPEG", "jpg"},  // 4 ExifJPEG
    {fcImage, "JFIF JPEG", "jpg"},  // 5 JFIFJPEG
    {fcImage, "Generic JPEG", "jpg"},  // 6 GenericJPEG
    {fcOther, "Multiple Picture Objects", "mpo"},  // 7 MPO
    {fcImage, "Minolta MRW Raw Image", "mrw"},  // 8 MRW
    {fcImage, "Fuji RAF Raw Image", "raf"},  // 9 RAF
    {fcImage, "Portable Network Graphics", "png"},  // 10 PNG
    {fcImage, "Foveon X3F Raw Image", "x3f"},  // 11 X3F
    {fcImage, "Canon CRW Raw Image", "crw"},  // 12 CRW
    {fcImage, "Nikon NDF Raw Image", "ndf"},  // 13 NDF
    {fcImage, "Kodak CommonInfo Raw Image", "raw"},  // 14 KodakCommonInfoRAW
    {fcImage, "Graphical Interchange Format", "gif"},  // 15 GIF
    {fcImage, "Adobe Photoshop Document", "psd"},  // 16 PSD
    {fcImage, "Sinar CS1 Image", "cs1"},  // 17 CS1
    {fcImage, "Sinar IA Image", "ia"},  // 18 IA
    {fcImage, "Phase One Raw Image", "tif"},  // 19 PhaseOneRawTIF
    {fcImage, "Kodak DC2", "dc2"},  // 20 DC2
    {fcImage, "Apple QuickTake", "qtk"},  // 21 QTK
    {fcImage, "Windows Metafile", "wmf"},  // 22 WMF
    {fcImage, "Enhanced Metafile", "emf"},  // 23 EMF
    {fcImage, "Tagged Image File Format", "tif"},  // 24 TIFF
    {fcImage, "Digital Negative", "dng"},  // 25 DNG
    {fcImage, "Canon CR2 Raw Image", "cr2"},  // 26 CR2
    {fcImage, "Nikon NRW Raw Image", "nrw"},  // 27 NRW
    {fcImage, "Nikon Electronic Format Raw Image", "nef"},  // 28 NEF
    {fcImage, "Pentax Electronic File Raw Image", "pef"},  // 29 PEF
    {fcImage, "Sony SRF Raw Image", "srf"},  // 30 SRF
    {fcImage, "Sinar STI Raw Image", "sti"},  // 31 STI
    {fcImage, "Sony SR2 Raw Image", "sr2"},  // 32 SR2
    {fcImage, "Sony ARW Raw Image", "arw"},  // 33 ARW
    {fcImage, "Kodak KDC Raw Image", "kdc"},  // 34 KDC
    {fcImage, "Kodak K25 Raw Image", "k25"},  // 35 K25
    {fcImage, "Seiko Epson ERF Raw Image", "erf"},  // 36 ERF
    {fcImage, "Kodak DCR Raw Image", "dcr"},  // 37 DCR
    {fcImage, "Hasselblad 3FR Raw Image", "3fr"},  // 38 3FR
    {fcImage, "Hasselblad FFF Raw Image", "fff"},  // 39 FFF
    {fcImage, "Mamiya MEF Raw Image", "mef"},  // 40 MEF
    {fcImage, "Leaf MOS Raw Image", "mos"},  // 41 MOS
    {fcImage, "High Dynamic Range Raw Image", "hdr"},  // 42 HDR
    {fcImage, "Olympus ORF Raw Image", "orf"},  // 43 ORF
    {fcImage, "Panasonic RW2 Raw Image", "rw2"},  // 44 RW2
    {fcImage, "Panasonic RAW Raw Image", "raw"},  // 45 LeicaPanasonicRAW
    {fcVideo, "MPEG-1 Video", "mpg"},  // 46 MPEG1
    {fcVideo, "MPEG-2 Video", "mpg"},  // 47 MPEG2
    {fcVideo, "Canon MOD MPEG-2 Video", "mod"},  // 48 MOD
    {fcVideo, "Apple QuickTime Video", "mov"},  // 49 MOV
    {fcVideo, "SKM Video", "skm"},  // 50 SKM
    {fcVideo, "3GPP2 Multimedia", "3g2"},  // 51 3G2
    {fcVideo, "3GPP Multimedia", "3gp"},  // 52 3GP
    {fcVideo, "MPEG-4 Multimedia", "mp4"},  // 53 MP4
    {fcAudio, "Apple iTunes AAC-LC Audio Book", "m4b"},  // 54 M4B
    {fcAudio, "Apple iTunes AAC-LC AES Protected Audio", "m4p"},  // 55 M4P
    {fcAudio, "MPEG-4 Audio", "m4a"},  // 56 M4A
    {fcVideo, "MPEG-4 Video", "m4v"},  // 57 M4V
    {fcVideo, "Sony PSP MPEG-4 Video", "mp4"},  // 58 MSNV
    {fcImage, "JPEG 2000 Image", "jp2"},  // 59 JP2
    {fcImage, "JPEG 2000 Compound Image", "jpm"},  // 60 JPM
    {fcImage, "JPEG 2000 with extensions", "jpx"},  // 61 JPX
    {fcVideo, "Video for Adobe Flash Player 9+", "f4v"},  // 62 F4V
    {fcVideo, "Protected Video for Adobe Flash Player 9+", "f4p"},  // 63 F4P
    {fcAudio, "Audio for Adobe Flash Player 9+", "f4a"},  // 64 F4A
    {fcAudio, "Audio Book for Adobe Flash Player 9+", "f4b"},  // 65 F4B
    {fcImage, "Photo Player MAF", "maf"},  // 66 MAF
    {fcVideo, "Motion JPEG 2000 Simple Profile", "mjp"},  // 67 MJ2S
    {fcVideo, "Motion JPEG 2000 General Profile", "mjp"},  // 68 MJP2
    {fcOther, "RIFF Container File", "riff"},  // 69 RIFF
    {fcVideo, "Audio Video Interleave File", "avi"},  // 70 AVI
    {fcAudio, "WAVE Audio", "wav"},  // 71 WAV
    {fcAudio, "RMID MIDI", "rmi"},  // 72 RMI
    {fcImage, "CorelDraw CDR Image", "cdr"},  // 73 CDR
    {fcImage, "CorelDraw CDT Template", "cdt"},  // 74 CDT
    {fcImage, "CorelDraw Pattern File", "pat"},  // 75 PAT
    {fcImage, "CorelDraw CMX Metafile", "cmx"},  // 76 CMX
    {fcImage, "Animated Cursor", "ani"},  // 77 ANI
    {fcImage, "Downloadable Sound", "dls"},  // 78 DLS
    {fcImage, "WebP Image", "webp"},  // 79 WEBP
    {fcVideo, "Real Media Video", "rm"},  // 80 RMV
    {fcAudio, "Real Media Audio", "ra"},  // 81 RMA
    {fcAudio, "Real Audio", "ra"},  // 82 RA
    {fcVideo, "Advanced Systems Format", "asf"},  // 83 ASF
    {fcAudio, "Windows Media Audio", "wma"},  // 84 WMA
    {fcVideo, "Windows Media Video", "wmv"},  // 85 WMV
    {fcArchive, "ZIP Archive", "zip"},  // 86 ZIP
    {fcDocument, "Word Open XML Document", "docx"},  // 87 DOCX
    {fcDocument, "Power Point Open XML Document", "pptx"},  // 88 PPTX
    {fcDocument, "Excel Open XML Document", "xlsx"},  // 89 XLSX
    {fcDocument, "StarOffice Spreadsheet", "sxc"},  // 90 SXC
    {fcOther, "Java JAR file", "jar"},  // 91 JAR
    {fcDocument, "Portable Document File", "pdf"},  // 92 PDF
    {fcDocument, "Adobe Illustrator", "ai"},  // 93 AI
    {fcDocument, "Encapsulated PostScript", "eps"},  // 94 EPS
    {fcOther, "Microsoft Generic OLE Stream", "ole"},  // 95 OLEStream
    {fcDocument, "Microsoft Word Document", "doc"},  // 96 DOC
    {fcDocument, "Microsoft Word Template", "dot"},  // 97 DOT
    {fcDocument, "Microsoft PowerPoint Document", "ppt"},  // 98 PPT
    {fcDocument, "Microsoft Excel Document", "xls"},  // 99 XLS
    {fcDocument, "Microsoft Publisher Document", "pub"},  // 100 PUB
    {fcDocument, "Ichitaro Document", "jtd"},  // 101 JTD
    {fcAudio, "OGG Container", "ogg"},  // 102 OGG
    {fcAudio, "Advanced Audio Coding Stream", "aac"},  // 103 AAC
    {fcArchive, "Unix ar Archive", "a"},  // 104 AR
    {fcArchive, "Debian package", "deb"},  // 105 DEB
    {fcDocument, "Dynamic Link Library", "dll"},  // 106 DLL
    {fcDocument, "Executable", "exe"},  // 107 EXE
    {fcDocument, "Interchange File Format", "iff"},  // 108 IFF
    {fcAudio, "Audio Interchange File Format", "aif"},  // 109 AIFF
    {fcAudio, "Compressed Audio Interchange File Format", "aifc"},  // 110 AIFC
    {fcAudio, "EA IFF 85 8-bit sound", "8svx"},  // 111 8SVX
    {fcAudio, "EA IFF 16SV sound", "16sv"},  // 112 16SV
    {fcImage, "EA Raster Bitmap", "ilbm"},  // 113 ILBM
    {fcImage, "Cel Animation", "anim"},  // 114 ANIM
    {fcArchive, "Cabinet File", "cab"},  // 115 CAB
    {fcArchive, "Archived by Robert Jung", "arj"},  // 116 ARJ
    {fcAudio, "Moving Picture Experts Group 3 Audio", "mp3"},  // 117 MP3
    {fcAudio, "Musical Instrument Digital Interface", "mid"},  // 118 MID
    {fcAudio, "Adaptive Multi-Rate Audio", "amr"},  // 119 AMR
    {fcAudio, "Digital Speech Standard", "dss"},  // 120 DSS
    {fcAudio, "Digital Speech Standard 2", "ds2"},  // 121 DS2
    {fcOther, "Icon", "ico"},  // 122 ICO
    {fcOther, "Cursor", "cur"},  // 123 CUR
    {fcVideo, "Adobe FLV Video", "flv"},  // 124 FLV
    {fcVideo, "MXF Video", "mxf"},  // 125 MXF
    {fcDocument, "Rich Text Format", "rtf"},  // 126 RTF
    {fcVideo, "MPEG Transport Stream", "mts"},  // 127 MTS
    {fcDocument, "Microsoft Compiled Help", "chm"},  // 128 CHM
    {fcImage, "PaintShop Pro", "psp"},  // 129 PSP
    {fcDocument, "AutoCAD Drawing", "dwg"},  // 130 DWG
    {fcOther, "Shockwave Flash", "swf"},  // 131 SWF
    {fcOther, "Adobe Director Compressed Resource", "dcr"},  // 132 AdobeDCR
    {fcArchive, "Tape Archive", "tar"},  // 133 TAR
    {fcArchive, "Roshal Archive", "rar"},  // 134 RAR
    {fcDocument, "Lotus 1-2-3 File", "123"},  // 135 123
    {fcDocument, "Lotus 1-2-3 File", "12m"},  // 136 12M
    {fcDocument, "OS/X QuickDraw 3D", "3dm"},  // 137 3DM
    {fcOther, "OS/X System File", "68k"},  // 138 68K
    {fcDocument, "Microsoft System Policy Template", "adm"},  // 139 ADM
    {fcDocument, "Adobe Font Metrics", "afm"},  // 140 AFM
    {fcImage, "DeluxePaint File", "anm"},  // 141 ANM
    {fcDocument, "Lotus Printer Driver", "apd"},  // 142 APD
    {fcAudio, "Sun Audio File", "au"},  // 143 AU
    {fcDocument, "Microsoft Answer Wizard", "aw"},  // 144 AW
    {fcDocument, "Microsoft Border Support", "bdr"},  // 145 BDR
    {fcDocument, "Adobe FrameMaker", "boo"},  // 146 BOO
    {fcDocument, "BrioQuery", "bqy"},  // 147 BQY
    {fcDocument, "Btrieve Database", "btr"},  // 148 BTR
    {fcDocument, "AutoCAD File", "ccp"},  // 149 CCP
    {fcImage, "CorelDraw File", "cdd"},  // 150 CDD
    {fcImage, "CricketGraph", "cgd"},  // 151 CGD
    {fcImage, "CricketGraph", "cgg"},  // 152 CGG
    {fcImage, "CorelDraw Template", "cgt"},  // 153 CGT
    {fcDocument, "Java class file", "class"},  // 154 CLASS
    {fcDocument, "Dictionary File", "clx"},  // 155 CLX
    {fcDocument, "Microsoft Help Content File", "cnt"},  // 156 CNT
    {fcDocument, "Microsoft International Code Page", "cpi"},  // 157 CPI
    {fcDocument, "Corel Photo Paint Tone Curve File", "crv"},  // 158 CRV
    {fcImage, "Canvas", "cv5"},  // 159 CV5
    {fcDocument, "CVI File", "cvi"},  // 160 CVI
    {fcDocument, "ClarisWorks Library File", "cwl"},  // 161 CWL
    {fcDocument, "IBM Displaywrite", "dca"},  // 162 DCA
    {fcDocument, "Micrografx Designer File", "drw"},  // 163 DRW
    {fcDocument, "Microsoft ODBC Data Source", "dcn"},  // 164 DSN
    {fcDocument, "Microsoft Dial-up Numbers", "dun"},  // 165 DUN
    {fcDocument, "AutoCAD Data Exchange File", "dxf"},  // 166 DXF
    {fcDocument, "Exceed Basic Compiler", "ebx"},  // 167 EBX
    {fcDocument, "Microsoft Extension Configuration", "ecf"},  // 168 ECF
    {fcDocument, "Microsoft Exchange Server Database", "edb"},  // 169 EDB
    {fcDocument, "Eudora Mail File", "mbx"},  // 170 EudoraMBX
    {fcDocument, "Microsoft Full-text Index", "ffx"},  // 171 FFX
    {fcImage, "Aldus Freehand File", "fh3"},  // 172 FH3
    {fcImage, "Aldus Freehand File", "fh8"},  // 173 FH8
    {fcImage, "Aldus Freehand File", "fh9"},  // 174 FH9
    {fcDocument, "FileMakes Pro", "fm"},  // 175 FM
    {fcDocument, "Lotus 1-2-3 FM3", "fm3"},  // 176 FM3
    {fcDocument, "Lotus 1-2-3 FMB", "fmb"},  // 177 FMB
    {fcDocument, "Microsoft Full-Text Search Index", "fts"},  // 178 FTS1
    {fcDocument, "Microsoft Full-Text Search Index", "fts"},  // 179 FTS2
    {fcDocument, "Microsoft Help File", "hlp"},  // 180 HLP
    {fcArchive, "OS/X BinHex Compressed File", "hqx"},  // 181 HQX
    {fcDocument, "Kodak Image Color Matching File", "icm"},  // 182 ICM
    {fcDocument, "Microsoft Internet Connection Wizard", "icw"},  // 183 ICW
    {fcDocument, "MIDI Instrument Definition", "idf"},  // 184 IDF
    {fcDocument, "Outlook Express Index File", "idx"},  // 185 IDX
    {fcDocument, "Microsoft Linker Database", "ilk"},  // 186 ILK
    {fcImage, "GEM Raster File", "img"},  // 187 IMG
    {fcDocument, "Microsoft Full-text Search Index", "ind"},  // 188 IND
    {fcDocument, "Microsoft Uninstall Script", "isu"},  // 189 ISU
    {fcDocument, "Microsoft Access Record-Locking Info", "ldb"},  // 190 LDB
    {fcDocument, "Microsoft Static Library", "lib"},  // 191 LIB
    {fcDocument, "Microsoft Shortcut File", "lnk"},  // 192 LNK
    {fcDocument, "WordPro File", "lwp"},  // 193 LWP
    {fcDocument, "Lotus 1-2-3 FMT", "fmt"},  // 194 LotusFMT
    {fcImage, "MacPaint File", "mac"},  // 195 MAC
    {fcDocument, "Mbedlet File", "mbd"},  // 196 MBD
    {fcDocument, "Mbed Wizard File", "mbw"},  // 197 MBW
    {fcDocument, "MathCad Document", "mcd"},  // 198 MCD
    {fcDocument, "Microsoft Access Database", "mdb"},  // 199 MDB
    {fcDocument, "Microsoft Management Info", "mif"},  // 200 MIF
    {fcDocument, "Microsoft Miniport Driver", "mpd"},  // 201 MPD
    {fcAudio, "Sony Digital Voice Recorder File", "msv"},  // 202 MSV
    {fcDocument, "Map & Guide Palm Database File", "pdb"},  // 203 MapGuidePDB
    {fcDocument, "Microsoft Printer Driver", "fmt"},  // 204 MicrosoftFMT
    {fcDocument, "Microsoft C/C++ program database", "pdb"},  // 205 MicrosoftPDB
    {fcDocument, "NetWare Loadable Module", "nlm"},  // 206 NLM
    {fcDocument, "Lotus Notes File", "nsf"},  // 207 NSF
    {fcDocument, "Lotus Notes File", "ntf"},  // 208 NTF
    {fcDocument, "CFW Graphics 3D CADE Plot", "otp"},  // 209 OTP
    {fcDocument, "Outlook Express Mailbox", "mbx"},  // 210 OutlookMBX
    {fcDocument, "Project Planner Compressed File", "p3c"},  // 211 P3C
    {fcDocument, "PowerBuilder File", "pbd"},  // 212 PBD
    {fcDocument, "Adobe Font File", "pfb"},  // 213 PFB
    {fcImage, "OS/X QuickDraw File", "pic"},  // 214 PIC
    {fcDocument, "PGP public keyring", "pkr"},  // 215 PKR
    {fcImage, "Picture Publisher File", "pp5"},  // 216 PP5
    {fcDocument, "OS/X System File", "ppc"},  // 217 PPC
    {fcDocument, "Palm Application/Library", "prc"},  // 218 PRC1
    {fcDocument, "Palm Application/Library", "prc"},  // 219 PRC2
    {fcDocument, "Freelance Presentation File", "pre"},  // 220 PRE
    {fcDocument, "Freelance Graphics 97 File", "prz"},  // 221 PRZ
    {fcDocument, "Kodak Precision Transform File", "pt"},  // 222 PT
    {fcDocument, "Pocket WordPad Document", "pwd"},  // 223 PWD
    {fcDocument, "Microsoft Windows password file", "pwl"},  // 224 PWL
    {fcDocument, "Photoworks Album", "pwp"},  // 225 PWP
    {fcAudio, "Palm System Midi Sounds", "pdb"},  // 226 PalmMidiPDB
    {fcDocument, "Intuit Quickbook Windows", "qbw"},  // 227 QBW
    {fcDocument, "Generic Analysis Chart", "qda"},  // 228 QDA
    {fcDocument, "QuarkXpress File", "qxd"},  // 229 QXD
    {fcDocument, "Regedit File", "reg"},  // 230 REG
    {fcDocument, "Microsoft Registry File", "dat"},  // 231 RegistryData
    {fcDocument, "Ami Pro", "sam"},  // 232 SAM
    {fcDocument, "Microsoft Source Code Control", "scc"},  // 233 SCC
    {fcDocument, "Microsoft Schedule +", "scd"},  // 234 SCD
    {fcDocument, "Lotus ScreenCam", "scm"},  // 235 SCM
    {fcImage, "Photoworks File", "sfw"},  // 236 SFW
    {fcDocument, "Autodesk Compiled Shape File", "shx"},  // 237 SHX
    {fcArchive, "Stuff It Expander", "sit"},  // 238 SIT
    {fcDocument, "PGP secret keyring", "skr"},  // 239 SKR
    {fcDocument, "AutoCAD Slide Library", "slb"},  // 240 SLB
    {fcDocument, "AutoCAD Slide", "sld"},  // 241 SLD
    {fcDocument, "Lotus SmartIcon", "smi"},  // 242 SMI
    {fcDocument, "Spectral Data File", "spa"},  // 243 SPA
    {fcImage, "Corel Texture", "tex"},  // 244 TEX
    {fcDocument, "Microsoft OLE type library", "tlb"},  // 245 TLB
    {fcDocument, "Dictionary File", "tlx"},  // 246 TLX
    {fcDocument, "TrueType Font", "ttf"},  // 247 TTF
    {fcImage, "Ulead PhotoImpact File Object", "upi"},  // 248 UPI
    {fcDocument, "Internet Shortcut", "url"},  // 249 URL
    {fcDocument, "Corel Photo-Paint User Defined File", "usr"},  // 250 USR
    {fcAudio, "Creative Voice File", "voc"},  // 251 VOC
    {fcDocument, "Microsoft Visio File", "vsd"},  // 252 VSD
    {fcDocument, "Lotus 1-2-3 WK1", "wk1"},  // 253 WK1
    {fcDocument, "Lotus 1-2-3 WK3", "wk3"},  // 254 WK3
    {fcDocument, "Lotus 1-2-3 WK4", "wk4"},  // 255 WK4
    {fcDocument, "Microsoft Write", "wri"},  // 256 WRI
    {fcArchive, "ZOO Archive", "zoo"},  // 257 ZOO
    {fcDocument, "OpenDocument Text", "odt"},  // 258 ODT
    {fcDocument, "OpenDocument Spreadsheet", "ods"},  // 259 ODS
    {fcDocument, "OpenDocument Presentation", "odp"},  // 260 ODP
    {fcDocument, "OpenDocument Drawing", "odg"},  // 261 ODG
    {fcImage, "HEIF Image (HEVC)", "heic"},  // 262 HEIC
    {fcImage, "HEIF Image", "heif"},  // 263 HEIF
    {fcImage, "AV1 Image", "avif"},  // 264 AVIF
};

// Filled once by fillFileTypeTable and only read afterwards. Code that reads it has to call
// buildFileTypeTable first, which also makes the finished rows visible to the calling thread, so
// the reads themselves need no lock.
std::array<FileTypeTableEntry, ftCount> fileTypeTable;
// Guards the fill of fileTypeTable and must be passed to every call_once that fills it; a second
// flag would allow a second fill while other threads are reading. A once_flag cannot be reset, so
// the table cannot be rebuilt while the program runs.
std::once_flag fileTypeTableOnce;

// Runs inside call_once on fileTypeTableOnce. It must therefore not call anything that leads back
// to buildFileTypeTable, such as getFileTypeEntry or findFileTypeByExtension, because entering the
// same flag again from within the fill would never complete. getFileTypeName is fine here, as it
// reads only the constant name array.
void fillFileTypeTable() {
    // Joins the two arrays by position: id 10 takes the name "PNG" from fileTypeNames, and
    // fcImage, "Portable Network Graphics" and "png" from definitions. Nothing checks that the two
    // halves belong together, so a row inserted in just one array shifts each later pairing by
    // one.
    for (uint32_t id = 0; id < ftCount; ++id) {
        FileTypeTableEntry& entry = fileTypeTable[id];
        entry.category = definitions[id].category;
        // Stores the pointer to the literal, not a copy of the text. The id is below ftCount here,
        // so the "<Unknown>" fallback is not taken.
        entry.name = getFileTypeName(id);
        entry.description = definitions[id].description;
        entry.extension = definitions[id].extension;
    }
    // Looks for rows that were never written. If ftCount grows by one without a new row in
    // definitions, the last row has null pointers and its id is logged. This is a report only: the
    // entry stays in the table as it is and the program goes on. Rows in the wrong order pass, and
    // so does a missing name, which is not tested.
    for (uint32_t id = 0; id < ftCount; ++id) {
        const FileTypeTableEntry& entry = fileTypeTable[id];
        // Each pointer is tested before it is dereferenced, and the short-circuit of || depends on
        // that order. Null means the row is absent; an empty string means it was written but left
        // blank.
        if (!entry.extension || !*entry.extension || !entry.description || !*entry.description)
            KX_LOG(Log::llError) << "Missing definition for " << id;
    }
}

}  // namespace

// Works for any value, including ids read from elsewhere, and needs no table build. It has to stay
// independent of fileTypeTable because fillFileTypeTable calls it while the table is still being
// filled. The returned pointer refers to a string literal, so the caller must not free it and may
// keep it.
const char* getFileTypeName(uint32_t type) {
    // The brackets tell the two cases apart: id 0 gives "Unknown", a real entry for an
    // unidentified file, while ftCount or more gives "<Unknown>", an id that does not exist. The
    // parameter is unsigned, so a negative number passed in becomes a huge one and takes the
    // second path.
    return type < ftCount ? fileTypeNames[type] : "<Unknown>";
}

// Takes a plain number rather than a FileCategory, so a stored or computed value can be passed
// without a check beforehand. Like getFileTypeName, it returns a literal and does not use the
// table.
const char* getCategoryName(uint32_t category) {
    // With seven names, 0 gives "Image", 6 gives "Other", and 7 or more gives "<Unknown>". Because
    // the limit comes from std::size, appending a name needs no change here.
    return category < std::size(categoryNames) ? categoryNames[category] : "<Unknown>";
}

// May be called often and from several threads: the first call does the fill, calls that arrive
// meanwhile wait for it, and later ones return at once. Should the fill throw, the flag stays
// unset and the next call tries again. Calling this early is optional, since the functions that
// read the table call it themselves; doing so merely moves the cost of the fill, and its log
// messages, to a chosen moment.
void buildFileTypeTable() { std::call_once(fileTypeTableOnce, fillFileTypeTable); }

// The caller must make sure that type is below ftCount, because std::array's operator[] does not
// check its index; getFileTypeCategory shows the test to make first. The reference points into
// static storage, so it stays valid and its contents do not change after the fill.
const FileTypeTableEntry& getFileTypeEntry(uint32_t type) {
    // Must come before the access below, as this may be the first use of the table in the program.
    buildFileTypeTable();
    return fileTypeTable[type];
}

// Accepts any number, unlike getFileTypeEntry, which makes it the one to use for ids that have not
// been checked. For example, id 86 (ZIP) gives fcArchive and id 131 (SWF) gives fcOther.
FileCategory getFileTypeCategory(uint32_t type) {
    // Out-of-range ids have no entry; they count as "Other" rather than
    // reading past the table.
    if (type >= ftCount) return fcOther;
    // The range test above is what makes this call valid. The table is built on the way if this is
    // its first use.
    return getFileTypeEntry(type).category;
}

// Shorthand for a file that has been analysed: it uses the type that a handler stored with
// setFileType, so its answer is only meaningful after that has happened. The range check of the
// other overload applies here too.
FileCategory getFileTypeCategory(const FileInfo& info) { return getFileTypeCategory(info.getFileType()); }

// Finds the type an extension suggests, judging by the text alone and without looking at any file.
// Pass the extension without its dot: "PNG" gives id 10, but ".png" matches nothing, because the
// stored extensions have no dot. Where several types share an extension, the lowest id wins: "jpg"
// gives 4 (ExifJPEG), not 5 or 6, and "dcr" gives 37 (DCR), not 132 (AdobeDCR). The result is
// therefore a hint, and only the contents can tell such types apart.
FileType findFileTypeByExtension(const std::string& extension) {
    // The scan reads fileTypeTable directly instead of going through getFileTypeEntry, so it has
    // to make sure of the fill itself.
    buildFileTypeTable();
    // Only the argument is lowered, once, before the loop; the table side is expected to be in
    // lower case already.
    const std::string lower = Utils::toLower(extension);
    // Scans upwards from 0 and returns at the first match, so the order of the ids decides between
    // shared extensions. Moving a type to a lower id can change which type an extension resolves
    // to.
    for (uint32_t id = 0; id < ftCount; ++id)
        if (lower == fileTypeTable[id].extension) return FileType(id);
    // Reached when no row matches, which includes an empty extension, since the definitions hold
    // none. The caller cannot tell this from a real match on "xxx", the extension of the "Unknown"
    // row.
    return ftUnknown;
}

namespace {

// The types whose handlers set each element (kept beside the handlers'
// analyze(): a type added there belongs here too).
struct ReadElement {
    // The key that canReadElement searches by. It should occur in one row only, because the search
    // ends at the first row that has it.
    FileInfoElement element;
    // An initializer_list does not own its elements. It works here because readElements lives at
    // namespace scope, which gives the lists behind it the same static lifetime. A ReadElement
    // built from a braced list inside a function must not outlive that function, and copying it
    // does not copy the types.
    std::initializer_list<FileType> types;
};
// Elements without a row count as readable for every type, so adding a row for a new element turns
// the answer to false for each type left out of it; the list has to be complete from the start.
// Being listed means that the handler may set the element, not that each file has it: ftIA stands
// under fieDeviceBrand, yet FileTypeSinarIA sets a brand only if the camera text contains a space.
// The order of rows, and of types within a row, does not matter.
const ReadElement readElements[] = {
    {fieDuration, {ftMP3, ftWAV, ftAVI, ftOGG, ftMPEG1, ftMPEG2, ftMOD, ftMOV, ftMP4, ftM4A, ftM4V, ft3GP, ft3G2,
                   ftSKM, ftMSNV, ftMJP2, ftJP2, ftJPM, ftJPX, ftASF, ftWMA, ftWMV, ftFLV, ftAMR, ftAIFF, ftAIFC,
                   ftIFF, ftILBM, ftANIM, ftDSS, ftDS2, ftRMA, ftRMV}},
    {fieArtist, {ftMP3, ftWAV, ftAVI, ftOGG, ftPSP}},
    {fieTitle, {ftMP3, ftWAV, ftAVI, ftOGG, ftPDF, ftASF, ftWMA, ftWMV, ftRA, ftRMA, ftRMV, ftPSP}},
    {fieAuthor, {ftPDF, ftASF, ftWMA, ftWMV, ftRA, ftRMA, ftRMV, ftAIFF, ftAIFC, ftIFF, ftILBM, ftANIM}},
    // Exif (JPEG, the TIFF family and the raws that embed it), the raw
    // formats' own headers, and the movie and sound containers' dates.
    {fieTimeStamp, {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftMPO, ftTIFF, ftDNG, ftCR2, ftNRW, ftNEF, ftPEF, ftSRF,
                    ftSTI, ftSR2, ftARW, ftKDC, ftK25, ftERF, ftDCR, ft3FR, ftFFF, ftMEF, ftMOS, ftHDR, ftORF, ftRW2,
                    ftLeicaPanasonicRAW, ftNDF, ftMRW, ftRAF, ftX3F, ftCRW, ftPSP, ftMP3, ftMOV, ftMP4, ftM4A, ftM4V,
                    ft3GP, ft3G2, ftSKM, ftMSNV, ftMJP2, ftJP2, ftJPM, ftJPX, ftDSS, ftDS2, ftASF, ftWMA, ftWMV, ftFLV}},
    {fieDeviceBrand, {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftMPO, ftTIFF, ftDNG, ftCR2, ftNRW, ftNEF, ftPEF, ftSRF,
                      ftSTI, ftSR2, ftARW, ftKDC, ftK25, ftERF, ftDCR, ft3FR, ftFFF, ftMEF, ftMOS, ftHDR, ftORF, ftRW2,
                      ftLeicaPanasonicRAW, ftNDF, ftMRW, ftRAF, ftX3F, ftCRW, ftKodakCommonInfoRAW, ftPhaseOneRawTIF,
                      ftIA, ftCS1, ftPSD, ftDC2, ftQTK}},
    {fieDeviceModel, {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftMPO, ftTIFF, ftDNG, ftCR2, ftNRW, ftNEF, ftPEF, ftSRF,
                      ftSTI, ftSR2, ftARW, ftKDC, ftK25, ftERF, ftDCR, ft3FR, ftFFF, ftMEF, ftMOS, ftHDR, ftORF, ftRW2,
                      ftLeicaPanasonicRAW, ftNDF, ftMRW, ftRAF, ftX3F, ftCRW, ftKodakCommonInfoRAW, ftPhaseOneRawTIF,
                      ftIA, ftCS1, ftPSD, ftDC2, ftQTK}},
};

}  // namespace

// Answers from readElements alone, without opening a file, so a caller can find out in advance
// whether asking for an element makes sense. For ftPDF, fieTitle and fieAuthor give true and
// fieArtist gives false, as PDF is missing from that row. ftSWF is in none of the rows, so all
// seven listed elements give false, which agrees with FileTypeSWF::analyze setting none of them.
bool canReadElement(uint32_t type, uint32_t element) {
    for (const ReadElement& entry : readElements) {
        // Skips to the row for the requested element. If there is none, the loop runs out and the
        // default below applies.
        if (entry.element != element) continue;
        // The first matching row settles the answer either way, so a type missing here gives false
        // and does not fall through to the default. The search is linear, so the lists need no
        // sorting and a type named twice does no harm.
        return std::find(entry.types.begin(), entry.types.end(), FileType(type)) != entry.types.end();
    }
    // An element without a row is one for which no restriction is recorded. True here means "not
    // ruled out", not that some handler is known to set it.
    return true;
}

}  // namespace FileInf
