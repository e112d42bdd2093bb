// The VAT sales and purchase registers: their entry records, the posting
// operations KREJS_KSIEGUJ and KREJZ_KSIEGUJ, deletion, the IFT-2R marking
// and the amount arithmetic of the entry screens.  No screen here: the
// screens (register_screens.h), the imports and the company conversion fill
// an entry record and call these.
#pragma once

#include <string>
#include <string_view>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/register_books.h"

namespace tvx::ledger {

// Entry record of KREJS_KSIEGUJ (the Z-prefixed working values).
struct KrejsEntry {
    std::string ZDZIEN, ZSYMB_REJ, ZNUMER, ZNR_IDENT, ZNAZWA, ZADRES, ZTRESC, ZUWAGI;
    Date ZDATAS, ZDATATRAN;
    std::string ZKOREKTA = "N";
    Date ZDATA_ZAP;
    std::string ZRODZDOW, ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL", ZOPCJE, ZPROCEDUR, ZSEK_CV7 = "  ";
    Decimal ZKOL36, ZKOL37, ZKOL38, ZKOL39;
    Decimal ZWART22, ZWART07, ZWART02, ZWART12, ZWART00, ZWARTZW, ZWART08;
    Decimal ZVAT22, ZVAT07, ZVAT02, ZVAT12, ZVATMARZA;
    Decimal ZNETTO;
    std::string ZKOLUMNA;
    Decimal ZNETTO2;
    std::string ZKOLUMNA2;
    std::string ZRACH = "F", ZDETAL = "N", ZTROJSTR = "N", ZROZRZAPS = "N";
    Decimal ZZAP_TER;
    Date ZZAP_DAT;
    Decimal ZZAP_WART;
    // True: a new document; false: the current REJS row is changed.
    bool INS = true;
};

// Entry record of KREJZ_KSIEGUJ.
struct KrejzEntry {
    std::string ZDZIEN, ZSYMB_REJ, ZNUMER, ZNR_IDENT, ZNAZWA, ZADRES, ZTRESC, ZUWAGI;
    Date ZDATAS, ZDATATRAN, ZDATAKS;
    std::string ZKOREKTA = "N";
    Date ZDATA_ZAP;
    std::string ZRODZDOW, ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL", ZSEK_CV7 = "  ";
    std::string ZOPCJE = " ";  // vehicle option "P", "7", "5", "2" or blank
    Decimal ZWART22, ZWART07, ZWART02, ZWART12, ZWART00, ZWARTZW;
    Decimal ZVAT22, ZVAT07, ZVAT02, ZVAT12, ZVATMARZA;
    std::string ZSP22 = "P", ZSP07 = "P", ZSP02 = "P", ZSP12 = "P", ZSP00 = "P", ZSPZW = "P";
    std::string ZZOM22 = "O", ZZOM07 = "O", ZZOM02 = "O", ZZOM12 = "O", ZZOM00 = "O";
    std::string ZUSLUGAUE = "N", ZWEWDOS = "N";
    Decimal ZPALIWA, ZPOJAZDY;
    Decimal ZKOL47, ZKOL48, ZKOL49, ZKOL50;
    Decimal ZNETTO;
    std::string ZKOLUMNA;
    Decimal ZNETTO2;
    std::string ZKOLUMNA2;
    std::string ZK16OPIS;
    std::string ZRACH = "F", ZDETAL = "N", ZTROJSTR = "N", ZROZRZAPZ = "N";
    Decimal ZZAP_TER;
    Date ZZAP_DAT;
    Decimal ZZAP_WART;
    bool INS = true;
};

// A register document another system describes (a row of a SAF-T file, a
// document of the document service), as an import has read it: the values
// both imports put into the entry record alike.  The texts are already cut
// to their fields and the options applied.
struct ImportedDocument {
    std::string ZDZIEN, ZNUMER, ZNAZWA, ZNR_IDENT, ZADRES, ZTRESC, ZSYMB_REJ;
    Date ZDATAS, ZDATATRAN;
    Decimal ZWART22, ZVAT22, ZWART07, ZVAT07, ZWART02, ZVAT02, ZWART00, ZWARTZW;
    Decimal ZWART08;  // sales only: not subject to the tax
    Decimal ZVATMARZA;
    std::string ZRODZDOW, ZEXPORT = "N", ZUE = "N", ZKRAJ = "PL", ZSEK_CV7, ZKOREKTA = "N";
    std::string ZKOLUMNA;           // sales only: the ledger column the options name
    std::string ZOPCJE, ZPROCEDUR;  // sales only: the GTU marks and the procedures
    bool fixed_asset = false;       // purchases only: every slot a fixed-asset purchase
    bool retail = false;            // ZDETAL
    bool settlements = false;       // ZROZRZAPS / ZROZRZAPZ
};
// The entry record of an imported sales document: a new invoice row ("F")
// paid today, its net to post the slots' nets (the margin less the tax for
// a margin invoice, nothing for a receipt "FP").
KrejsEntry imported_sale(const ImportedDocument& d);
// The entry record of an imported purchase document: a new invoice row
// booked on its purchase date in column 10 with the slots' nets, every slot
// of the kind the document says ("S" or "P"), without a vehicle option.
KrejzEntry imported_purchase(const ImportedDocument& d);

// The reserved number prefixes of the ledger; true when the current row of
// the document table carries one (DOCSYS without its message).
bool reserved_number(std::string_view number);
// Rows of the invoices ("S-", "F-", "R-", "KF-", "KR-").
bool invoice_number(std::string_view number);
// The message of a number the register screens refuse, "" when accepted.
std::string sales_number_refusal(std::string_view number);
std::string purchase_number_refusal(std::string_view number);

// KREJS_KSIEGUJ: posts one sales document.  Nothing is written when the
// working month is closed or a value does not fit its field.  Afterwards
// books.doc() stands on the posted row.
Status KREJS_KSIEGUJ(RegisterBooks& books, const KrejsEntry& entry);
// KREJZ_KSIEGUJ: posts one purchase document into the totals and the
// ledger row of its booking month.
Status KREJZ_KSIEGUJ(RegisterBooks& books, const KrejzEntry& entry);

// Deletion of the current register row (DEL "-") with everything that
// depends on it.  Rows of the invoices are refused unless `invoice_rows`.
enum class InvoiceRows { Refuse, Allow };
Status KREJS_USUN(RegisterBooks& books, InvoiceRows invoice_rows = InvoiceRows::Refuse);
Status KREJZ_USUN(RegisterBooks& books);
// Ctrl+Del: every non-invoice sales row of the working month; the count.
Result<int> KREJS_USUNMIESIAC(RegisterBooks& books);

// KREJZIFT2's write: the IFT-2R values on the current purchase row and on
// its "RZ-" ledger row.
Status KREJZIFT2_ZAPISZ(RegisterBooks& books, std::string_view ift2, std::string_view section, const Decimal& amount);

// The current row as an entry record for a change (INS false).
KrejsEntry KREJS_WCZYTAJ(const dbf::Table& rejs, const PostingState& state);
KrejzEntry KREJZ_WCZYTAJ(const dbf::Table& rejz, const PostingState& state);
// The same from a document of the document buffer (REJS_POBIERZDOK,
// REJZ_POBIERZDOK); the caller sets INS for the new document it becomes.
KrejsEntry KREJS_WCZYTAJ(const Record& document, const PostingState& state);
KrejzEntry KREJZ_WCZYTAJ(const Record& document, const PostingState& state);
// REJS_POBIERZDOK, REJZ_POBIERZDOK: the current row as a document-buffer
// entry of kind "rejs" or "rejz": every field of the row ("ID" among them),
// "DATAS" (the sale or purchase date), the slots' gross values "BRUT..";
// blank EXPORT, UE, TROJSTR read as "N", blank KRAJ as "PL".
Record REJS_POBIERZDOK(const dbf::Table& rejs);
Record REJZ_POBIERZDOK(const dbf::Table& rejz);

// ---- amount arithmetic of the entry screens ----

// SUMPOWS: VAT of a sales slot from its net, or the stored VAT when the net
// is the one stored on the row being changed and the VAT is not 0.
Decimal SUMPOWS(const Decimal& net, const Decimal& rate, const Decimal& vat, const Decimal* stored_net);
// SUMPOWD: net and VAT of a slot from its gross (gross method).
struct NetVat {
    Decimal net, vat;
};
NetVat SUMPOWD(const Decimal& gross, const Decimal& rate, const Decimal& vat, const Decimal* stored_gross);
// The reference amount of a sales document: the margin gross less the VAT
// of A to D when a margin sale, else the sum of the seven nets.
Decimal sales_reference(const KrejsEntry& e);
// SUMNETS: the amounts to post (ZNETTO and ZNETTO2).  A new document
// without an amount gets the reference; amounts that add up to the
// reference are kept as they were split; otherwise (the net changed, also
// down to 0) the reference is the first amount and the second is 0, so the
// two never post more than the document's net.  A changed document that
// posted nothing keeps posting nothing.
struct PostedAmounts {
    Decimal ZNETTO, ZNETTO2;
};
PostedAmounts SUMNETS(const KrejsEntry& e, bool flat_rate, bool changing_f_row = false);
// SUMPOWZ: VAT of a purchase slot (halved with a vehicle option).
Decimal SUMPOWZ(const Decimal& net, const Decimal& rate, const Decimal& vat, const Decimal* stored_net,
                std::string_view vehicle_option);
// SUMPOWZB: the gross method of the purchase screen.
NetVat SUMPOWZB(const Decimal& gross, const Decimal& rate, std::string_view vehicle_option);
// The document's gross total, what the supplier is owed: the nets and the
// VAT, the VAT twice with a vehicle option (the slots then hold the
// deductible half, and the invoice the whole tax).  The settlements row and
// the amount paid take it.
Decimal purchase_gross(const KrejzEntry& e);
// SUMNETZ's sum over the slots (before the margin rule); PARAM_KS5V "2"
// halves the net of vehicle purchases too.
Decimal purchase_reference(const KrejzEntry& e, std::string_view param_ks5v);
// SUMNETZ: the amount to post; 0 without a booking date.  `stored` is the
// row's stored NETTO when changing (nullptr for a new document).
Decimal SUMNETZ(const KrejzEntry& e, std::string_view param_ks5v, const Decimal* stored, const PostingState& state);

}  // namespace tvx::ledger
