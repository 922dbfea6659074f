/*
 * Looks up the short label of a sample type in one table kept in the order of the enum.
 */
#include "analysis/SampleTypes.h"

const std::array<const char*, 91> sampleTypeLabels {
    "DRM", "GRV", "BD",  "SN",  "HH",  "OHH", "CHH", "PHH", "HOH", "TOM",
    "TOP", "PRC", "INS", "SAX", "SYN", "SBS", "BS",  "GTR", "GTE", "EPN",
    "PNO", "FX",  "VOX", "VOX", "VOX", "SHK", "CNG", "BNG", "HRN", "DJE",
    "TAB", "RHO", "TAM", "MAR", "BRU", "BRK", "BRT", "BRS", "MND", "ORC",
    "CYM", "MUS", "FL",  "FX",  "RID", "CLP", "CAB", "ARP", "SIT", "PAD",
    "TRM", "BEL", "STR", "HRM", "ORG", "CHR", "ACC", "CAL", "BRS", "CR",
    "RS",  "STI", "CBL", "SNP", "SHOT", "VIO", "CLV", "OHIT", "TMP", "ZAP",
    "AGO", "BL",  "CLC", "DRB", "CHI", "GLS", "TRI", "SUR", "TKO", "SP",
    "BOU", "CAS", "CU",  "GNG", "GUI", "HSH", "MRC", "NOI", "TMB", "VBS",
    "SCR"
};

juce::String getSampleTypeLabel (int type)
{
    // Each label sits one below its type: 3 (stKick) reads index 2, "BD", and 91 (stScratch) reads
    // the last entry.
    if (type >= 1 && type <= (int) sampleTypeLabels.size())
        return sampleTypeLabels[(size_t) type - 1];

    return {};
}
