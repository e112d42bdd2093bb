// The documents of the transfer files: the data they are made of (read
// from the company's tables by gather_month) and the builders that turn a
// model into the file's name and bytes.  The selections of the month (who
// counts, which contracts) are made once here, so the DRA and the RCA of a
// month always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "zus/zus.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::zus {

struct Address {
    std::string postcode, place, municipality, street, house, flat, phone, fax;
};

// The company row (FIRMA).
struct Company {
    int number = 0;  // the company key as a number
    bool partnership = false, flat_rate = false;
    std::string NIP, NR_REGON, PRZEDM, NAZWA_SKR, NAZWA, NUMER_REJ, NR_KONTA, authority;
    Date DATA_REJ, DATA_ZAL;
    Decimal PARAP_FUW;
    Address address;
    // The REGON as the documents take it: from the row's third character on.
    std::string regon() const;
    // PRZEDM when given, else NAZWA_SKR.
    std::string short_name() const;
};

// An owner's month (DANE_MC).
struct OwnerMonth {
    Decimal PODSTAWA, PODSTZDR, WAR_WUE, WAR_WUR, WAR_WUC, WAR_WUW, WAR_WUZ, WAR_WFP, WAR_WFG, STAW_WUW, DOCHODZDR;
};

// An owner (SPOLKA), with the month's row when there is one.
struct Owner {
    uint32_t recno = 0;
    std::string NAZ_IMIE, NIP, PESEL, RODZ_DOK, DOWOD_OSOB, KOD_TYTU, SPOSOB, RYCZSTZDR;
    std::string NAZW_RODU, OBYWATEL, PLEC, MIEJSC_UR;
    Date DATA_UR;
    Decimal RYCZPRZPR;
    Address home;
    std::optional<OwnerMonth> month;
};

// The pay values of a person's card that the documents read.
struct Card {
    std::string KOD_TYTU, KOD_KASY;
    Decimal WYMIARL, WYMIARM, PENSJA, DOPL_BZUS, ZASI_BZUS, BRUT_RAZEM;
    Decimal WAR_PUE, WAR_PUR, WAR_PUC, WAR_PUW, WAR_PUZ, WAR_PF3, WAR_PSUM;
    Decimal WAR_FUE, WAR_FUR, WAR_FUC, WAR_FUW, WAR_FSUM, WAR_FFP, WAR_FFG;
    Decimal ZASIL_RODZ, ZASIL_PIEL, ILOSO_RODZ, ILOSO_PIEL;
};

// A person of the company (PRAC), with the month's card and the first
// card of the year in month order (the registration documents read it).
struct Person {
    uint32_t recno = 0;
    int64_t REC_NO = 0;
    std::string NAZWISKO, IMIE1, IMIE2, PESEL, NIP, RODZ_DOK, DOWOD_OSOB, STATUS;
    std::string NAZW_RODU, OBYWATEL, PLEC;
    Date DATA_UR, DATA_PRZY, DATA_ZWOL;
    Address home;
    std::optional<Card> card, first_card;
    std::string name() const;  // "NAZWISKO IMIE1" for messages
};

// A contract (UMOWY) with its payout date and amounts.
struct ContractPay {
    int64_t person = 0;  // the person number (PRAC REC_NO)
    std::string NUMER, KOD_TYTU;
    Date DATA_WYP;
    Decimal PENSJA, WAR_PUE, WAR_PUR, WAR_PUC, WAR_PUW, WAR_PUZ, WAR_PF3, WAR_PSUM;
    Decimal WAR_FUE, WAR_FUR, WAR_FUC, WAR_FUW, WAR_FSUM, WAR_FFP, WAR_FFG;
};

// Everything the documents of a company read.
struct Data {
    Company company;
    std::vector<Owner> owners;           // live, in name order
    std::vector<Person> persons;         // live, of the company
    std::vector<ContractPay> contracts;  // live, of the company
    int month = 0, year = 0;             // the working month
    bool authorities = false;            // ORGANY has a live row
};

// The tables gather_month reads; ORGANY may be absent.
struct Tables {
    dbf::Table* firma = nullptr;
    dbf::Table* spolka = nullptr;
    dbf::Table* dane_mc = nullptr;
    dbf::Table* prac = nullptr;
    dbf::Table* etaty = nullptr;
    dbf::Table* umowy = nullptr;
    dbf::Table* organy = nullptr;
};

// Reads the company `company_key` ("  2") and its owners, persons, cards
// and contracts; `month` picks the owners' month rows and the cards.
Result<Data> gather(const Tables& t, std::string_view company_key, int month, int year);

// What a builder gives: the file's name and bytes, and the contracts left
// out (their person is missing), named for the user.
struct Document {
    std::string name;
    std::string bytes;
    std::vector<std::string> notes;
};

// How the document is written.
struct Options {
    Version version = Version::Kedu13;
    Date today;                   // the creation date
    std::string program_version;  // the XML header's "wersja"
};

// The monthly documents.  `owner` is the chosen owner's SPOLKA record number
// (DRA 2, RZA 2).
Result<Document> ZUSDRA(const Data& d, int variant, const Options& o, uint32_t owner = 0);
Result<Document> ZUSRCA(const Data& d, int variant, const Options& o);
Result<Document> ZUSRZA(const Data& d, int variant, const Options& o, uint32_t owner = 0);

// The registration documents; `subject` is an owner's SPOLKA record number
// (variant 2, ZFA 2) or a person's PRAC record number (variant 1).  RZA and
// these documents are always written in version 1.3.
Result<Document> ZUSZUA(const Data& d, int variant, uint32_t subject, const Options& o);
Result<Document> ZUSZCZA(const Data& d, int variant, uint32_t subject, const Options& o);
Result<Document> ZUSZCNA(const Data& d, int variant, uint32_t subject, const Options& o);
Result<Document> ZUSZPA(const Data& d, const Options& o);
Result<Document> ZUSZFA(const Data& d, int variant, uint32_t owner, const Options& o);

// The NAZ_IMIE of an owner split as the documents split it: the surname up
// to the first blank, the first name the next word, the second name the rest.
struct NameParts {
    std::string surname, first, second;
};
NameParts NAZ_IMIE_split(std::string_view naz_imie);

}  // namespace tvx::zus
