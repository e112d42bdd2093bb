// The version tables of the stored declarations' mappers: how each version
// names its subject and which boxes it reads by kind.  Generated into
// stored_forms_table.cpp from stored_forms.txt.
#pragma once

#include <span>
#include <string_view>

#include "xmlprint/stored_forms.h"

namespace tvx::xmlprint {

// How a PIT-4R or PIT-8AR version names its payer.  Old: the person kind in
// "P_7", the name line in "P_8" with "P_8_N"/"P_8_R" and "P_9_N"/"P_9_I"/
// "P_9_D"; New4R: the kind in "P_8", the name line in "P_9" with "P_9_N" …
// "P_9_R"; New8AR: as New4R, but the non-natural payer's name and REGON in
// "P_8_N"/"P_8_R".
enum class Naming { Old, New4R, New8AR };

struct PayerVersion {
    std::string_view mapper;
    Naming naming;
    std::string_view natural_nip, company_nip;  // the element of "P_1" by kind
    std::string_view person_prefix;             // of the natural payer's name elements
    std::span<const BoxRun> boxes;
};

struct Pit11Version {
    std::string_view mapper;
    bool old;                                   // (22) to (24): the header boxes one number lower
    std::string_view natural_nip, company_nip;  // the payer's NIP element by kind
    std::string_view company_prefix;            // of "PelnaNazwa", "REGON"
    std::string_view person_prefix;             // of the natural payer's names
    int duty;                                   // the element of the duty pair; 0: "1"/"0" as they stand
    std::string_view taxpayer_prefix;           // of the second subject's elements
    bool foreign, country, post_office;
    std::span<const BoxRun> boxes;
};

// How a VAT return's version group names its subject (see vat_mappers.cpp).
enum class SubjectGroup { Plain, Etd, EtdNip, Short, EtdShort };
enum class Attachment { None, VatZz, VatZd };
// What "P_4" and "P_5" of a VAT-ZD hold: the month and "", or "" and the quarter.
enum class ZdPeriod { Month, Quarter };

struct VatVersion {
    std::string_view mapper;
    std::string_view period;  // "Miesiac" or "Kwartal"
    SubjectGroup subject;
    bool signer;
    std::span<const BoxRun> boxes;
    Attachment attachment;
    int trigger;  // the element that asks for the attachment when "1"
    ZdPeriod zd_period;
};

std::span<const PayerVersion> payer_versions();
std::span<const Pit11Version> pit11_versions();
std::span<const VatVersion> vat_versions();

}  // namespace tvx::xmlprint
