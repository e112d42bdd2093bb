// Private to the room: the month's selections and the payer's identification
// that the monthly and the registration documents share.
#pragma once

#include <string>
#include <vector>

#include "zus/documents.h"
#include "zus/kedu.h"

namespace tvx::zus::detail {

// Who and what counts in the working month.
struct Month {
    std::vector<const Person*> employees;               // employed in the month, with a card
    std::vector<const Person*> employees_without_card;  // employed in the month, no card
    std::vector<const ContractPay*> contracts;          // paid out in the month, with contributions, person known
    std::vector<const Person*> contract_persons;        // the person of each of those contracts
    std::vector<const Owner*> owners;                   // with a month row
    std::vector<std::string> notes;                     // contracts left out
    bool any_employee = false;                          // the company has an employee row at all
};
Month select_month(const Data& d);
bool employed_in(const Person& p, int month, int year);
const Owner* owner_by_recno(const Data& d, uint32_t recno);

// An insured person's identity in RCA: "P" PESEL, "N" NIP, or the document.
struct Identity {
    std::string type, number;
};
Identity identity_of(std::string_view pesel, std::string_view nip, std::string_view kind, std::string_view number);

// The form-of-taxation kind of an owner (1 to 4).
int taxation_kind(const Company& c, const Owner& o);

// The values of DIPL.
struct Payer {
    std::string nip, regon, pesel, doc_kind, doc_number, short_name, surname, first;
    Date birth;
};
// The company as payer: a partnership itself, otherwise its first owner
// with the company's REGON and short name.
Payer company_payer(const Data& d, bool normalize_nip, bool rza);
// One owner as payer: no REGON, the whole NAZ_IMIE as the name.
Payer owner_payer(const Owner& o);
void DIPL(Kedu& k, const Payer& p);

Status need_owners(const Data& d);
// The file's name and bytes.
Result<Document> finish(Kedu& k, const Data& d, Form form, Subject subject, int number, std::vector<std::string> notes);

}  // namespace tvx::zus::detail
