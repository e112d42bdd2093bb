// The monthly working menu EWID of the current company: the month chooser,
// then the thirteen items of the month's work.  Its leaves run the routines
// of the rooms by name (shell/routine_registry.h); everything they do reads
// the working month (working_month().MIESIAC()) and the current-company
// variables.
#pragma once

namespace tvx::prog {

// EWID: runs until Esc in the month chooser.
//
// The routines its leaves call (register_routine), with their arguments:
//   KSIEG; ZBIORCZE, EWIDENCJAZWROTOWPARAGONOW, REJESTROSS;
//   FAKTURYN (VAT payer) or FAKTURY3, FAKTURYW, JPK_FA_ROB;
//   EWIDPOJ, RACHPOJ, ROZPOJ, RELACJE; WYPOSAZ;
//   P_RYCZ("M"|"K"|"N") or P_DOCHOD("I"), VAT_720(0,0,1,"I"), PIT_4R(0,0,1,"E"),
//   PIT_8AR(0,0,1,"E"), STRUKTUR, INFO_KOR, WLASCICIEL_SKLADKIZUS;
//   EWID_DR16ROB (flat-rate) or RIZUZI16, JPKPKPIRROB;
//   declarations: PIT_4R/PIT_8AR(0,0,1,"K"|"X"), P_DOCHOD("W"|"Z"),
//   VAT_720(0,0,1,"8D"|"8X"|"9D"|"9X"), JPK_V7_ROB(15,4), EDEKCZYKOREKTA(16,2)
//   (its number result: 1 VUE_INFO(1), 2 VATUE4KROB(1)), IFT2_ROB,
//   OSSDEKLARACJAVIU_DO, ZUSRCA(n), ZUSRZA(n), ZUSDRA(n), PPK_SKLADKA, PPK_KORSKLADKA;
//   REJVAT_ZAK_DRUKUJ(n, IDENT_FIR, MIESIAC, S, K, I, Z), REJVAT_ZAK_MARZA(IDENT_FIR, MIESIAC),
//   REJVAT_SP_DRUKUJ(n, IDENT_FIR, MIESIAC, S, K, I, Z), JPK_VAT_ROB;
//   LISTAPLA, SPECPLAC(m,m), ETATY(m), WYPLACON(m,m), WYPLDNIA(m,m), ROZLICP4(m,m),
//   NIEROZP4(m,m), PRZELPRA, LISTAPLM; TABAM(m); WYKAZ13.
void EWID();

// The register printout options of "ewid.mem" (all variables EWID_*) with
// their defaults; with a file present its values are restored over them,
// otherwise it is written.
void ewid_options_start();

}  // namespace tvx::prog
