// The registration documents ZUA, ZCZA, ZCNA, ZPA and ZFA, in 1.3 or in
// KEDU 5.4 (whose schema has no ZCZA: the document is refused there).
#include "base/xbase.h"
#include "zus/blocks.h"
#include "zus/document_internal.h"
#include "zus/errors.h"

namespace tvx::zus {

using namespace detail;

namespace {

const char* kNoAuthorities = " Najpierw wprowadź informacje o Organach Rejestrowych ";

// KEDU 5.4 has no ZCZA (its family members go with ZCNA there).
Status known_in(Form form, const Options& o) {
    if (o.version != Version::Kedu54 || form != Form::ZCZA) return {};
    return Error(kErrRefused, " Dokumentu ZUS ZCZA nie ma w KEDU 5.4 - wybierz format pliku 1.3 ");
}

// Eight values in the order the address blocks take them. Without a fax the last one stays as an
// empty text, so a section added behind it is the ninth in either case.
std::vector<Value> address_values(const Address& a, bool with_fax) {
    return {Value(a.postcode), Value(a.place), Value(a.municipality), Value(a.street),
            Value(a.house),    Value(a.flat),  Value(a.phone),        Value(with_fax ? a.fax : std::string())};
}

// The insured person of ZUA, ZCZA and ZCNA: an owner (variant 2) or a person.
struct Insured {
    // insured_of fills this struct by position, thirteen strings in a row, so swapping two of them
    // here without the same change in both of its lists would still compile and put values in the
    // wrong places.
    std::string pesel, nip, kind, number, surname, first, second, family, citizenship, sex, title, wymiar, fund;
    Date birth;
    Address home;
    bool owner = false;
    uint32_t recno = 0;
};

// Variant 2 looks `subject` up among the owners, every other variant among the persons; in both
// cases it is a record number, not a position in the list.
Result<Insured> insured_of(const Data& d, int variant, uint32_t subject) {
    Insured i;
    if (variant == 2) {
        const Owner* o = owner_by_recno(d, subject);
        if (o == nullptr) return Error(kErrNoOwner, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
        const NameParts n = NAZ_IMIE_split(o->NAZ_IMIE);
        // No card is read for an owner: the working time is six blanks, as ZUSWYMIAR gives for 0/0
        // in 1.3, and the fund three.
        i = {o->PESEL, o->NIP,       o->RODZ_DOK, o->DOWOD_OSOB, n.surname,   n.first,
             n.second, o->NAZW_RODU, o->OBYWATEL, o->PLEC,       o->KOD_TYTU, std::string(6, ' '),
             "   ",    o->DATA_UR,   o->home,     true,          o->recno};
        return i;
    }
    const Person* p = nullptr;
    for (const Person& candidate : d.persons)
        if (candidate.recno == subject) p = &candidate;
    if (p == nullptr) return Error(kErrNoData, "Brak pracownika w kartotece");
    // Without a first card the title and the fund come from a default Card. The working time is
    // taken in its 1.3 form whatever the file version, "001002" for half time, so DOWP gets one
    // shape of value for both.
    const Card c = p->first_card.value_or(Card{});
    i = {p->PESEL,    p->NIP,     p->RODZ_DOK, p->DOWOD_OSOB,
         p->NAZWISKO, p->IMIE1,   p->IMIE2,    p->NAZW_RODU,
         p->OBYWATEL, p->PLEC,    c.KOD_TYTU,  ZUSWYMIAR(Version::Kedu13, c.WYMIARL, c.WYMIARM),
         c.KOD_KASY,  p->DATA_UR, p->home,     false,
         p->recno};
    return i;
}

void DAU(Kedu& k, const Insured& i) {
    block(k, "DAU",
          {Value(i.pesel), Value(i.nip), Value(i.kind), Value(i.number), Value(i.surname), Value(i.first),
           Value(i.birth)});
}

// Opens from the outside in; close_document has to go in the reverse order for the envelopes to
// nest.
void open_document(Kedu& k) {
    KEDU_POCZ(k);
    DP_POCZ(k);
    ZUS_POCZ(k);
}

void close_document(Kedu& k) {
    ZUS_KON(k);
    DP_KON(k);
    KEDU_KON(k);
}

// ZUA, ZCZA and ZCNA: the payer, the insured person and the form's own blocks.
Result<Document> insured_document(const Data& d, Form form, int variant, uint32_t subject, const Options& o) {
    // The checks come before the Kedu is made, the version first, so a ZCZA for 5.4 is refused
    // with that message even when the owners are missing too.
    TRYV(known_in(form, o));
    TRYV(need_owners(d));
    const Insured i = TRY(insured_of(d, variant, subject));
    Kedu k(o.version, form, o.today, o.program_version);
    Payer payer = company_payer(d, false, true);
    // An owner whose firm is no partnership appears as payer under his own name and without a
    // REGON. The pointer below cannot be null: for variant 2 insured_of has already found the same
    // record number.
    if (form == Form::ZCNA && variant == 2 && !d.company.partnership) {
        const Owner* ow = owner_by_recno(d, subject);
        payer.regon.clear();
        payer.short_name = ow->NAZ_IMIE;
    }
    open_document(k);
    block(k, form == Form::ZUA ? "DOZUA" : "DOZCBA", {});
    DIPL(k, payer);
    k.about(ALLTRIM(i.surname + " " + i.first));
    DAU(k, i);
    if (form == Form::ZUA) {
        block(k, "DEOZ", {Value(i.second), Value(i.family), Value(i.citizenship), Value(i.sex)});
        block(k, "TYUB", {Value(i.title)});
        if (i.owner) block(k, "DOWP", {Value(std::string(6, ' ')), Value("X"), Value("X"), Value(""), Value("X")});
        else block(k, "DOWP", {Value(i.wymiar), Value("X"), Value("X"), Value("X"), Value("X")});
        // The health fund goes with DOOU in 5.4; 1.3 gives it a block of its own.
        block(k, "DOOU", {Value(i.fund)});
        for (const char* b : {"DOBU", "DODU", "IODZ"}) block(k, b, {});
        block(k, "DOKC", {Value(i.fund)});
        block(k, "AZMO", address_values(i.home, false));
        block(k, "ADZA", {});
        block(k, "ADKB", {});
    } else {
        block(k, form == Form::ZCZA ? "DOCRBA" : "DOCRA", {});
    }
    block(k, "OPL1", {});
    close_document(k);
    // Owners and persons are looked up in separate lists, so the record number goes on together
    // with the kind of subject it belongs to.
    return finish(k, d, form, i.owner ? Subject::Owner : Subject::Employee, static_cast<int>(i.recno), {});
}

}  // namespace

Result<Document> ZUSZUA(const Data& d, int variant, uint32_t subject, const Options& o) {
    return insured_document(d, Form::ZUA, variant, subject, o);
}

Result<Document> ZUSZCZA(const Data& d, int variant, uint32_t subject, const Options& o) {
    return insured_document(d, Form::ZCZA, variant, subject, o);
}

Result<Document> ZUSZCNA(const Data& d, int variant, uint32_t subject, const Options& o) {
    return insured_document(d, Form::ZCNA, variant, subject, o);
}

// Refused before anything is written unless the authorities are on record and the firm is a
// partnership. The owners are not checked here, unlike for ZFA.
Result<Document> ZUSZPA(const Data& d, const Options& o) {
    if (!d.authorities) return Error(kErrRefused, kNoAuthorities);
    if (!d.company.partnership) return Error(kErrRefused, "Firma nie jest spółką");
    const Company& c = d.company;
    Kedu k(o.version, Form::ZPA, o.today, o.program_version);
    k.about("płatnik");
    open_document(k);
    block(k, "DOZPF", {});
    block(k, "DAIP", {Value(c.NIP), Value(c.regon()), Value(c.NAZWA_SKR)});
    block(k, "DAPL", {Value(c.NAZWA), Value(c.DATA_REJ), Value(c.NUMER_REJ), Value(c.authority), Value(c.DATA_ZAL)});
    block(k, "DORB", {Value(ALLTRIM(c.NR_KONTA)), Value("IV")});
    block(k, "IDO1", {});
    // The seat's address: section V of the 5.4 form (VI is the address for
    // letters there).
    std::vector<Value> address = address_values(c.address, true);
    address.emplace_back("V");
    block(k, "ASZP", address);
    block(k, "ADKP", {});
    block(k, "DOBR", {Value(""), Value(""), Value("")});
    block(k, "OPL2", {});
    close_document(k);
    return finish(k, d, Form::ZPA, Subject::Company, c.number, {});
}

// Variant 1 takes the first owner and ignores `owner`; any other variant finds him by that record
// number. need_owners has to come before front(), which is undefined for an empty list.
Result<Document> ZUSZFA(const Data& d, int variant, uint32_t owner, const Options& o) {
    if (!d.authorities) return Error(kErrRefused, kNoAuthorities);
    TRYV(need_owners(d));
    const Company& c = d.company;
    const Owner* ow = variant == 1 ? &d.owners.front() : owner_by_recno(d, owner);
    if (ow == nullptr) return Error(kErrNoOwner, " Proszę wpisać właścicieli firmy w odpowiedniej funkcji ");
    const NameParts n = NAZ_IMIE_split(ow->NAZ_IMIE);
    // Only a partner in variant 2 is written without the REGON and under his own name; otherwise
    // the firm's REGON and short name are used.
    const bool partner = variant == 2 && c.partnership;
    Kedu k(o.version, Form::ZFA, o.today, o.program_version);
    k.about(ow->NAZ_IMIE);
    open_document(k);
    block(k, "DOZPF", {});
    block(k, "DIPL",
          {Value(ow->NIP), Value(partner ? std::string() : c.regon()), Value(ow->PESEL), Value(ow->RODZ_DOK),
           Value(ow->DOWOD_OSOB), Value(partner ? ow->NAZ_IMIE : c.NAZWA_SKR), Value(n.surname), Value(n.first),
           Value(ow->DATA_UR)});
    block(k, "DEPL", {Value(n.second), Value(ow->MIEJSC_UR), Value(ow->OBYWATEL)});
    block(k, "PPDB", {Value("11"), Value(c.NUMER_REJ), Value(c.authority), Value(c.DATA_REJ), Value(c.DATA_ZAL)});
    block(k, "DORB", {Value(""), Value("V")});
    block(k, "IDOP", {});
    // The two address blocks change roles. Variant 1 puts the firm's address with its fax first
    // and the owner's home second, as section VII; otherwise the home comes first and the second
    // block gets eight empty values.
    if (variant == 1) {
        block(k, "ASPL", address_values(c.address, true));
        std::vector<Value> home = address_values(ow->home, false);
        home.emplace_back("VII");
        block(k, "ASZP", home);
    } else {
        block(k, "ASPL", address_values(ow->home, false));
        block(k, "ASZP", std::vector<Value>(8, Value("")));
    }
    block(k, "ADKP", {});
    block(k, "DOBR", {Value(""), Value(""), Value("")});
    block(k, "OPL2", {});
    close_document(k);
    return finish(k, d, Form::ZFA, variant == 1 ? Subject::Company : Subject::Owner, static_cast<int>(ow->recno), {});
}

}  // namespace tvx::zus
