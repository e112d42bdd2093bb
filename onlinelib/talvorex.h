// The exports of libtalvorex.so, the online-services library.  The main
// program loads the library at run time and calls these by name; this header
// gives both sides one set of signatures.
//
// Conventions shared by every export:
// - integers and flags are 32-bit (flags 0 = no, 1 = yes); the host window is
//   pointer-sized;
// - UTF-16 texts are zero-terminated char16_t, UTF-8 texts zero-terminated
//   bytes; a null text counts as empty;
// - texts come back in a caller buffer with a length in characters (16-bit
//   units) that the library writes back, or as a text the library owns;
// - no export lets a failure escape: it returns its failure code and leaves a
//   Polish message in the last-error text (edekBladTekst).
#pragma once

#include <cstdint>

#if defined(TVX_BUILDING_TALVOREX)
#define TVX_TALVOREX_API __attribute__((visibility("default")))
#else
#define TVX_TALVOREX_API
#endif

extern "C" {

typedef uintptr_t TvxWindow;

// --- the host's dialogs ----------------------------------------------------------
// The window argument of kvrInicjuj is the address of a TvxHostDialogs table
// that the host fills with its own screens and keeps alive while the library
// is loaded; 0 means the host has none, and the exports that need a window
// then cancel.  Every entry runs in the host's thread; texts are UTF-8.
enum { TVX_HOST_DIALOGS_VERSION = 1 };
enum { TVX_FORM_TEXT = 256 };

// The online-services settings form (kliKonfiguracja).  The host shows the
// values, lets the user edit them and on confirmation writes them back.
typedef struct TvxSettingsForm {
    int32_t check_at_start;     // "Aktualizacje"
    char login[TVX_FORM_TEXT];  // "Konto klienta"
    char password[TVX_FORM_TEXT];
    int32_t regon_lookup;                      // "Usługa REGON"
    int32_t regon_days;                        // 0 to 9999
    char document_service_key[TVX_FORM_TEXT];  // "SaldeoSMART"
    char document_service_user[TVX_FORM_TEXT];
    int32_t document_service_test;
    const char* program_id;      // shown, not edited
    const char* password_place;  // says where the password is kept
    // The form's two buttons, run by the library while the form is open.
    void* library;
    void (*test_connection)(void* library, const char* login, const char* password);
    void (*reset_password)(void* library);
} TvxSettingsForm;

// The states of a step of a progress box.
enum { TVX_STEP_PENDING = 0, TVX_STEP_ACTIVE = 1, TVX_STEP_DONE = 2, TVX_STEP_FAILED = 3 };

typedef struct TvxHostDialogs {
    uint32_t version;  // TVX_HOST_DIALOGS_VERSION
    void* host;        // handed back to every entry
    // Modal; 1 confirmed, 0 cancelled.
    int32_t (*settings_form)(void* host, const char* caption, TvxSettingsForm* form);
    // A text viewer with one check box and a close button; *checked comes
    // in as the box starts and goes out as the user left it.
    void (*text_viewer)(void* host, const char* caption, const char* text, const char* check_caption, int32_t* checked,
                        const char* close_caption);
    // A progress box: a list of steps with their states, a progress line, a
    // bar (total 0: running without a known end) and a cancel button.
    void* (*progress_open)(void* host, const char* caption, const char* const* steps, int32_t step_count,
                           const char* cancel_caption);
    // Redraws the box; 1 when the user pressed the cancel button (only
    // while it is enabled) since the box opened or the last call.
    int32_t (*progress_update)(void* host, void* box, const int32_t* states, const char* line, int64_t done,
                               int64_t total, int32_t cancel_enabled);
    void (*progress_close)(void* host, void* box);
    // An open-file dialog; the filter is "caption|pattern|caption|pattern".
    // 1 with the chosen file's path in `path` (zero-terminated), 0 when
    // nothing was chosen.
    int32_t (*open_file)(void* host, const char* title, const char* filter, char* path, int32_t capacity);
    // A message box with one button; kind 0 information, 1 error.
    void (*message_box)(void* host, const char* text, int32_t kind);
} TvxHostDialogs;

// The interface version the library answers: two digits major, two minor,
// two release.
enum { TVX_TALVOREX_INTERFACE_VERSION = 240000 };

// --- frame -----------------------------------------------------------------
// Returns TVX_TALVOREX_INTERFACE_VERSION, or 0 when `version` is not it.
TVX_TALVOREX_API uint32_t kvrInicjuj(uint32_t version, TvxWindow window, uint32_t transport, uint32_t hash_kind,
                                     uint32_t validator_kind);
// Runs the calls that background work handed to the host's thread.
TVX_TALVOREX_API void kliProcessMessages(void);
// With a buffer: copies the last-error text over the characters before the
// buffer's first zero and stores the number copied; with a null buffer stores
// the text's full length.
TVX_TALVOREX_API void edekBladTekst(char16_t* buffer, int32_t* length);
// A new 8-bit copy of the last-error text; give it back with edekZwolnijTekst.
TVX_TALVOREX_API char* edekOstatniBladTekst(void);
TVX_TALVOREX_API void edekZwolnijTekst(char* text);

// --- certificates and signing --------------------------------------------------
TVX_TALVOREX_API int32_t edekCertyfikatIlosc(void);
TVX_TALVOREX_API int32_t edekCertyfikatDane(int32_t index, int32_t kind, char16_t* buffer, int32_t capacity);
TVX_TALVOREX_API void edekCertyfikatPokaz(int32_t index);
TVX_TALVOREX_API int32_t edekPodpisz(const char16_t* input_file, const char16_t* output_file, int32_t certificate_index,
                                     const char16_t* certificate_serial);
TVX_TALVOREX_API int32_t edekPodpiszAut(const char16_t* input_file, const char16_t* output_file, const char16_t* nip,
                                        const char16_t* first_name, const char16_t* surname, const char16_t* birth_date,
                                        const char16_t* amount);

// --- e-declaration gateway -----------------------------------------------------
TVX_TALVOREX_API int32_t edekWyslij(const char16_t* file, int32_t test, int32_t is_signed, char16_t* reference,
                                    int32_t* reference_length, int32_t* status, char16_t* status_text,
                                    int32_t* status_text_length);
TVX_TALVOREX_API int32_t edekPobierzUPO(const char16_t* reference, int32_t test, const char16_t* receipt_file,
                                        int32_t* status, char16_t* status_text, int32_t* status_text_length);
TVX_TALVOREX_API int32_t edekWeryfikuj(const char16_t* file);

// --- SAF-T upload ----------------------------------------------------------------
TVX_TALVOREX_API int32_t jpkPodpisz(const char16_t* files, int32_t certificate_index, int32_t test,
                                    const char16_t* certificate_serial);
TVX_TALVOREX_API int32_t jpkPodpisz2(const char16_t* files, int32_t certificate_index, int32_t test, int32_t on_request,
                                     const char16_t* certificate_serial);
TVX_TALVOREX_API int32_t jpkPodpiszAut(const char16_t* files, int32_t test, int32_t on_request, const char16_t* nip,
                                       const char16_t* first_name, const char16_t* surname, const char16_t* birth_date,
                                       const char16_t* amount);
TVX_TALVOREX_API int32_t jpkWyslij(const char16_t* envelope_file, int32_t test, char16_t* reference,
                                   int32_t* reference_length);
TVX_TALVOREX_API int32_t jpkPobierzUPO(const char16_t* reference, const char16_t* receipt_file, int32_t test);
TVX_TALVOREX_API int32_t jpkMicroPodpisz(const char16_t* input_file, const char16_t* package_file, const char16_t* nip,
                                         const char16_t* first_name, const char16_t* surname,
                                         const char16_t* birth_date, const char16_t* amount, const char16_t* email);
TVX_TALVOREX_API int32_t jpkMicroWyslij(const char16_t* package_file, int32_t test, char16_t* reference,
                                        int32_t* reference_length, int32_t* status, char16_t* text,
                                        int32_t* text_length);
TVX_TALVOREX_API int32_t jpkMicroPobierzUPO(const char16_t* receipt_file, const char16_t* reference, int32_t test,
                                            int32_t* status, char16_t* text, int32_t* text_length);

// --- HTTP, VAT status and VIES ---------------------------------------------------
TVX_TALVOREX_API int32_t viesCheckVat(const char* country_code, const char* vat_number);
TVX_TALVOREX_API int32_t mfSprawdzVAT(const char16_t* nip);
TVX_TALVOREX_API int32_t kvrRest(const char* address, const char* content_type, const char* body, const char* method,
                                 const char* header_lines);
TVX_TALVOREX_API const char* kvrRestResponse(void);

// --- company register, NIP check, process search -------------------------------
TVX_TALVOREX_API int32_t uslRegonNip(const char* nips, int32_t kind);
// 0 valid, 1 not 10 digits, 2 wrong check digit.
TVX_TALVOREX_API int32_t kvrWeryfikujNIP(const char* nip);
TVX_TALVOREX_API int32_t kvrZnajdzPokazProces(const char16_t* executable_name);

// --- document service --------------------------------------------------------------
TVX_TALVOREX_API int32_t salGet(const char* action, const char* parameters);
TVX_TALVOREX_API int32_t salPost(const char* action, const char* parameters, const char* data);
TVX_TALVOREX_API int32_t salGotowe(void);
TVX_TALVOREX_API const char* salPobProgID(void);
TVX_TALVOREX_API void salUstawKlucz(const char* api_key, const char* user_name);

// --- update and settings window ------------------------------------------------------
TVX_TALVOREX_API int32_t kliSprawdzAktualizacje(int32_t wait);
TVX_TALVOREX_API int32_t kliAktualizuj(int32_t automatic);
TVX_TALVOREX_API int32_t kliKonfiguracja(int32_t* check_at_start, int32_t* regon_lookup, int32_t* regon_days);
}
