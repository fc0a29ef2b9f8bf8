#pragma once
// The recognizer classes of the signature-only types. They answer neither
// question (the base class's checkHeader and getFileSize): a hit of such a type
// stays pending until the next find or its maximum span, and the object only
// carries the type's one FileType id into the result. A type whose header
// records its length (Sun audio: data offset plus data size) answers
// getRecordedSpan, and its hit ends there instead.
#include <memory>

#include "recognition/ContentRecognizer.h"

// X(class suffix, content type index), in register order.
#define KX_SIGNATURE_ONLY_TYPES(X) \
    X(123, 54) \
    X(12M, 55) \
    X(3DM, 56) \
    X(68K, 57) \
    X(ADM, 58) \
    X(AFM, 59) \
    X(ANM, 60) \
    X(APD, 61) \
    X(AU, 62) \
    X(AW, 63) \
    X(BDR, 64) \
    X(BOO, 65) \
    X(BQY, 66) \
    X(BTR, 67) \
    X(CCP, 68) \
    X(CDD, 69) \
    X(CGD, 70) \
    X(CGG, 71) \
    X(CGT, 72) \
    X(CLASS, 73) \
    X(CLX, 74) \
    X(CNT, 75) \
    X(CPI, 76) \
    X(CRV, 77) \
    X(CV5, 78) \
    X(CVI, 79) \
    X(CWL, 80) \
    X(DCA, 81) \
    X(DRW, 82) \
    X(DSN, 83) \
    X(DUN, 84) \
    X(DXF, 85) \
    X(EBX, 86) \
    X(ECF, 87) \
    X(EDB, 88) \
    X(EudoraMBX, 89) \
    X(FFX, 90) \
    X(FH3, 91) \
    X(FH8, 92) \
    X(FH9, 93) \
    X(FM, 94) \
    X(FM3, 95) \
    X(FMB, 96) \
    X(FTS1, 97) \
    X(FTS2, 98) \
    X(HLP, 99) \
    X(HQX, 100) \
    X(ICM, 101) \
    X(ICW, 102) \
    X(IDF, 103) \
    X(IDX, 104) \
    X(ILK, 105) \
    X(IMG, 106) \
    X(IND, 107) \
    X(ISU, 108) \
    X(LDB, 109) \
    X(LIB, 110) \
    X(LNK, 111) \
    X(LWP, 112) \
    X(LotusFMT, 113) \
    X(MAC, 114) \
    X(MBD, 115) \
    X(MBW, 116) \
    X(MCD, 117) \
    X(MDB, 118) \
    X(MIF, 119) \
    X(MPD, 120) \
    X(MSV, 121) \
    X(MapGuidePDB, 122) \
    X(MicrosoftFMT, 123) \
    X(MicrosoftPDB, 124) \
    X(NLM, 125) \
    X(NSF, 126) \
    X(NTF, 127) \
    X(OTP, 128) \
    X(OutlookMBX, 129) \
    X(P3C, 130) \
    X(PBD, 131) \
    X(PFB, 132) \
    X(PIC, 133) \
    X(PKR, 134) \
    X(PP5, 135) \
    X(PPC, 136) \
    X(PRC1, 137) \
    X(PRC2, 138) \
    X(PRE, 139) \
    X(PRZ, 140) \
    X(PT, 141) \
    X(PWD, 142) \
    X(PWL, 143) \
    X(PWP, 144) \
    X(PalmMidiPDB, 145) \
    X(QBW, 146) \
    X(QDA, 147) \
    X(QXD, 148) \
    X(REG, 149) \
    X(RegistryData, 150) \
    X(SAM, 151) \
    X(SCC, 152) \
    X(SCD, 153) \
    X(SCM, 154) \
    X(SFW, 155) \
    X(SHX, 156) \
    X(SIT, 157) \
    X(SKR, 158) \
    X(SLB, 159) \
    X(SLD, 160) \
    X(SMI, 161) \
    X(SPA, 162) \
    X(TEX, 163) \
    X(TLB, 164) \
    X(TLX, 165) \
    X(TTF, 166) \
    X(UPI, 167) \
    X(URL, 168) \
    X(USR, 169) \
    X(VOC, 170) \
    X(VSD, 171) \
    X(WK1, 172) \
    X(WK3, 173) \
    X(WK4, 174) \
    X(WRI, 175) \
    X(ZOO, 176)

namespace ContentRecognition {

#define KX_DECLARE_SIGNATURE_ONLY_RECOGNIZER(suffix, index)                   \
    class ContentRecognizer##suffix final : public ContentRecognizer {        \
    public:                                                                   \
        explicit ContentRecognizer##suffix(Utils::DataView* view);            \
        static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view); \
        uint64_t getRecordedSpan() override;                                  \
    };

KX_SIGNATURE_ONLY_TYPES(KX_DECLARE_SIGNATURE_ONLY_RECOGNIZER)

#undef KX_DECLARE_SIGNATURE_ONLY_RECOGNIZER

}  // namespace ContentRecognition
