// The PIT-11 of one person for a period: the person's cards whose PIT-4
// month lies in the period and contracts paid in it, summed into the rows
// of the form (employment, the relief rows of persons under 26 and
// pensioners, the contract rows by title, all contracts together), with the
// person's stored corrections added to the row they concern.  The result is
// the working-value record the writer "PIT11-29" and the form printer read.
// No screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "payroll/pay_card.h"
#include "payroll/persons.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

struct Pit11Card {
    std::string DO_PIT4;  // "YYYYMM"
    Decimal BRUT_RAZEM, ZASI_BZUS, PPKPPM, KOSZT, WAR_PSUM, WAR_PUZ, WAR_PUZO, PODATEK, ZUS_RKCH, DOCHOD, ZUS_ZASCHO,
        ZUS_PODAT;
    std::string OSWIAD26R;
};
struct Pit11Contract {
    Date DATA_WYP;
    std::string TYTUL;
    Decimal BRUT_RAZEM, ZASI_BZUS, PPKPPM, KOSZT, WAR_PSUM, WAR_PUZ, WAR_PUZO, PODATEK, DOCHOD;
    std::string OSWIAD26R;
};

// What the user chose in the prompts of the run.
struct Pit11Choices {
    Date from, to;
    std::string JAKICEL = "I";      // "I" information, "K" correction
    std::string DP28 = "1";         // the costs box
    std::string DP10 = "T";         // unlimited tax liability
    std::string CIGNORUJ26R = "N";  // ignore the reliefs
    std::string CRODZPRZYCHZWOL;    // kind of exempt income: " ", "1", "2", "3"
    std::string CKORWIERSZ = "1";   // the row of the corrections: 1 main, 2 without relief, 3 with relief
    // The corrections (the person's KOR_ fields) and the health correction.
    Decimal KOR_PRZY, KOR_KOSZ, KOR_ZALI, KOR_SPOL, KOR_ZDRO, KOR_SPOLZ, KOR_ZDROZ, KOR_ZWET, KOR_ZWEM, KOR_ZWIN;
    Decimal SKLZDROWKOR;
};

// The person's cards and contracts of the company.
struct Pit11Input {
    Person person;  // with PLEC and DATA_UR for the relief tests
    std::vector<Pit11Card> cards;
    std::vector<Pit11Contract> contracts;
};
Result<Pit11Input> read_pit11_input(dbf::Table& prac, dbf::Table& etaty, dbf::Table& umowy, std::string_view company);

// The row sums and flags: P50 ... P64, the R26 and R262 twins, the contract
// rows P50_t ..., P50_11 ..., the row-5 relief sums, the all-contracts family
// P50Z ..., SKLZDROW, LPONIZEJ26L, LEMERYT, RODZAJULGI, and the choices under
// their program names (JAKICEL, DP28, DP10, CIGNORUJ26R, CRODZPRZYCHZWOL,
// CKORWIERSZ, ZKOR_ZWET, ZKOR_ZWEM, ZKOR_ZWIN, ...).
Record PIT11_compute(const Pit11Input& in, const Pit11Choices& c);

// The person's side of the form: P29 .. P47, P_KRAJID, P_DOKIDTYP,
// P_DOKIDNR, P_18KRAJ, ID_PRACOWNIKA, from the PRAC row (field -> value).
Record pit11_person_values(const Record& prac);
// "1 2 3 4" for "1234": the characters spaced out (the NIP, the dates).
std::string spaced(std::string_view text);

}  // namespace tvx::payroll
