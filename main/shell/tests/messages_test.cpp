/*
 * Checks the shell's colour schemes, message boxes, questions, menus, Polish letters, amounts,
 * text viewer and option screens through the scripted terminal. A test queues keys and t.then
 * callbacks first and then calls the blocking routine, so a callback sees the box while it is open
 * and the lines after the call see what is left behind. Settings live in shared variables such as
 * KINESKOP, CCOLSTD and PARAM_DZW and in files such as kolor.mem, so several tests set or remove
 * them before starting the routine. Unless a test switches the letters on, Polish text appears
 * without its accents.
 */
#include <fstream>

#include "base/codec.h"
#include "base/xbase.h"
#include "fixture.h"
#include "screen/get.h"
#include "shell/alert.h"
#include "shell/drawing.h"
#include "shell/menu.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;
using namespace tvx::literals;

TEST_F(ShellTest, ColourSchemesAreBuiltFromTheBaseColours) {
    EXPECT_EQ(KINESKOP.get(), "K");
    EXPECT_TRUE(std::filesystem::exists("kolor.mem"));
    EXPECT_EQ(CCOLSTD.get(), "GR/N,N/G,GR/N,GR/N,N/W");
    EXPECT_EQ(CCOLERR.get(), "GR+/R,GR+/RB+,,N,R/N");
    EXPECT_EQ(CCOLINB.get(), "G*/RB+,GR+/B,,N,N/BG");
    // COLERR and COLSTD switch the scheme and return the colours that were in force before. The
    // first call therefore returns the standard scheme, and the later COLSTD returns the error
    // scheme as it was really applied.
    EXPECT_EQ(COLERR(), "GR/N,N/G,GR/N,GR/N,N/W");
    EXPECT_EQ(pair_text(t.screen().standard()), "GR+/R");
    // An empty entry keeps its part; "+" brightens the foreground on either side.
    EXPECT_EQ(COLSTD(), "GR+/R,GR+/RB,GR/N,N/N,R/N");

    KINESKOP.set("M");
    // Setting KINESKOP alone does not rebuild the schemes; this call derives them from the new
    // display kind.
    ZMIENKOLOR();
    EXPECT_EQ(CCOLDLG.get(), "W/N,N/W,,N,N/W");
    EXPECT_EQ(CCOLSTD.get(), "GR/N,W+/W,,GR/N,N/W");
}

TEST_F(ShellTest, UserColoursWithoutTheirFileLeaveTheDefaultColours) {
    VarStore::global().set("KINESKOP", "U");
    // Saved to disk because colours_start takes the display kind from this file. With kind U and
    // no file of user colours the standard scheme stays empty, and applying an empty scheme leaves
    // the default colours.
    ASSERT_TRUE(VarStore::global().save_names("kolor.mem", {"KINESKOP"}).ok());
    colours_start();
    EXPECT_EQ(CCOLSTD.get(), "");
    COLSTD();
    EXPECT_EQ(t.screen().colours().text(), default_colours().text());
}

TEST_F(ShellTest, MonochromeOnTheFirstStartWithoutColour) {
    // Without the file colours_start acts as on a first start and picks the kind from the
    // terminal. The fourth entry is then N, whereas switching from K to M in a running program
    // gives GR/N there.
    std::filesystem::remove("kolor.mem");
    t.term().set_colour_screen(false);
    colours_start();
    EXPECT_EQ(KINESKOP.get(), "M");
    EXPECT_EQ(CCOLSTD.get(), "GR/N,W+/W,,N,N/W");
}

TEST_F(ShellTest, KomunDrawsItsBoxAroundTheTextAndRestoresTheScreen) {
    // Dots make both effects visible: column 32, next to the box, must keep its dot, and the whole
    // row must be back once the box closes.
    t.screen().say(23, 0, std::string(80, '.'));
    // Turns the sounds on, which gives the two tones checked at the end; the next test leaves this
    // out and expects none.
    PARAM_DZW.set("T");
    t.then([&] {
        EXPECT_EQ(t.at(22, 33, 13), "┌───────────┐");
        EXPECT_EQ(t.at(23, 33, 13), "│ Komunikat │");
        EXPECT_EQ(t.at(24, 33, 13), "└───────────┘");
        EXPECT_EQ(t.ch(23, 32), U'.');
        EXPECT_EQ(t.colour(23, 36), "G+/RB");  // "G/RB+": the "+" brightens the foreground
    });
    t.term().click(1, 1);  // mouse clicks do not close it
    t.key('x');
    t.screen().enable_mouse(true);
    KOMUN("Komunikat");  // 9 characters: k = 6
    // Shows that the click was consumed as well as the key, so the box stayed open past the click.
    EXPECT_TRUE(t.term().script_done());
    EXPECT_EQ(t.line(23), std::string(80, '.'));
    ASSERT_EQ(t.tones().size(), 2u);
    EXPECT_EQ(t.tones()[0].frequency_hz, 700);
    EXPECT_EQ(t.tones()[1].frequency_hz, 500);
}

// The text starts in column 35, as it does with nine characters, but the box is 15 columns wide
// instead of 13, with two blanks to the left of the text and one to the right. No key is queued,
// so only the 3-second limit can end the call.
TEST_F(ShellTest, KomunOfTenCharactersSpansColumns32To46AndTimesOut) {
    t.then([&] {
        EXPECT_EQ(t.ch(22, 32), U'┌');
        EXPECT_EQ(t.ch(22, 46), U'┐');
        EXPECT_EQ(t.at(23, 35, 10), "0123456789");
    });
    const int64_t start = t.screen().now_ms();
    KOMUN("0123456789", 3);
    EXPECT_GE(t.screen().now_ms() - start, 3000);
    EXPECT_TRUE(t.tones().empty());  // sounds off
}

// A line wider than the box (72 characters here) is broken at the last blank that
// fits; a word wider than the box is cut.  The letter setting is read and off
// (no "POLSKA.mem"), so the alert shows the letters plain.
TEST_F(ShellTest, AlertBreaksALongLineBetweenWords) {
    // Longer than the 72 columns of the box, so it has to be cut: 72 letters on one row, and the
    // other 8 share the next row with "koniec".
    const std::string word(80, 'x');
    t.then([&] {
        // The first row holds 70 characters; adding " instalacji." would make 82, so the break
        // falls before that word. A semicolon in the message starts a new line.
        EXPECT_EQ(t.at(9, 3, 74), PADC("Nie udalo sie zaladowac biblioteki libwinprint.dll. Sprawdz poprawnosc", 74))
            << t.dump();
        EXPECT_EQ(t.at(10, 3, 74), PADC("instalacji.", 74));
        EXPECT_EQ(t.at(11, 3, 74), PADC("Sterownik wydruku WIN zostal wylaczony.", 74));
        EXPECT_EQ(t.at(12, 3, 74), PADC(std::string(72, 'x'), 74));
        EXPECT_EQ(t.at(13, 3, 74), PADC("xxxxxxxx koniec", 74));
        EXPECT_TRUE(t.find("[ OK ]"));
    });
    t.key(K_ENTER);
    EXPECT_EQ(ALERT("Nie udało się załadować biblioteki libwinprint.dll. Sprawdź poprawność instalacji.;"
                    "Sterownik wydruku WIN został wyłączony.;" +
                        word + " koniec",
                    {"OK"}),
              1);
}

// Eleven characters centred in 80 columns start at column 34. No key is queued, so the 2-second
// limit ends the call and row 24 is blank again.
TEST_F(ShellTest, KomShowsTheTextOnTheBottomRowForItsTime) {
    t.then([&] {
        EXPECT_EQ(t.find("Brak danych")->row, 24);
        EXPECT_EQ(t.find("Brak danych")->col, 34);
    });
    KOM(2, 0, "Brak danych");
    EXPECT_EQ(t.line(24), std::string(80, ' '));
}

// The long messages of rows 23 and 24 fit their row: a path loses its
// middle, or else a stretch of text without figures goes; every figure is
// shown whole.  A KOMUN message its paths cannot make fit takes more rows
// instead, so that no word of it is lost.
TEST_F(ShellTest, LongMessagesFitTheirRowWithTheirFiguresWhole) {
    // The path alone has 85 characters, more than the 80 columns of a row, so each message
    // containing it has to be shortened.
    const std::string path = "/home/uzytkownik/Dokumenty/Ksiegowosc/2024/JPK/import/JPK_VAT_z_systemu_sprzedazy.xml";
    const std::string too_big = "Plik " + path + " jest zbyt duży (104857601 bajtów, dopuszczalne 104857600)";
    enum Routine { Komun, Kom, Tnesc };
    struct Case {
        Routine routine;
        std::string text;
        std::vector<std::string> shown;  // each on a row as it stands
        int rows = 1;                    // of a KOMUN: the rows its text takes
    };
    const Case cases[] = {
        {Komun, too_big, {"Plik …", ".xml jest zbyt duży (104857601 bajtów, dopuszczalne 104857600)"}},
        {Kom, too_big, {"Plik …", "sprzedazy.xml jest zbyt duży (104857601 bajtów, dopuszczalne 104857600)"}},
        {Kom, "Nie można odczytać pliku " + path + path, {"Nie można odczytać pliku …", "sprzedazy.xml"}},
        {Tnesc,
         "Plik " + path + " już istnieje. Czy zastąpić? (T/N)",
         {"Plik …", " już istnieje. Czy zastąpić? (T/N)"}},
        // What even its shortened paths leave too wide for its row keeps
        // every word on a second row.
        {Komun,
         "Kwota zapłacona 1 234 567,89 zł przekracza wartość dokumentu 1 234 567,88 zł wystawionego przez ALFA",
         {"Kwota zapłacona 1 234 567,89 zł przekracza wartość dokumentu 1 234 567,88", "zł wystawionego przez ALFA"},
         2},
        {Komun, "Brak danych", {"Brak danych"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Top text row of the message. A KOMUN text ends on row 23, above the bottom border, so
        // one row gives 23 and two rows give 22; KOM and TNESC write on row 24.
        const int row = c.routine == Komun ? 24 - c.rows : 24;
        t.then([&] {
            for (const std::string& part : c.shown) {
                bool found = false;
                for (int r = row; r <= (c.routine == Komun ? 23 : 24); ++r)
                    found = found || t.line(r).find(polish_letters(part)) != std::string::npos;
                // The expected part goes through polish_letters too, because the screen shows
                // plain letters while the option is off.
                EXPECT_TRUE(found) << part << "\n" << t.dump();
            }
            if (c.routine == Komun) {
                // The box stands whole on the screen around the text.
                EXPECT_EQ(t.count("┌"), 1) << t.dump();
                EXPECT_EQ(t.count("┐"), 1) << t.dump();
                EXPECT_EQ(t.count("│"), 2 * c.rows) << t.dump();
                // One ellipsis is expected where a long text was squeezed into one row, and none
                // in the short text or in the one spread over two rows. size() counts bytes, which
                // is enough to tell 11 from more than 80.
                EXPECT_EQ(t.count("…"), c.rows == 1 && c.text.size() > 80 ? 1 : 0) << t.dump();
            }
        });
        // TNESC needs an answer, and 'n' makes it false. KOMUN and KOM are closed by Enter;
        // script_done below confirms that the key was taken, also by KOM with a time of 0.
        t.key(c.routine == Tnesc ? int{'n'} : int{K_ENTER});
        if (c.routine == Komun) KOMUN(c.text);
        else if (c.routine == Kom) KOM(0, 0, c.text);
        else EXPECT_FALSE(TNESC(c.text));
        EXPECT_TRUE(t.term().script_done());
    }
    // The row routine itself: at most the width, the figures whole.
    EXPECT_EQ(fit_row("Brak danych", 5), "Br…ch");
    // Length is counted in characters, not bytes, so the ellipsis and each Polish letter count as
    // one column.
    EXPECT_EQ(utf8::length(fit_row(too_big, 80)), 80u);
    EXPECT_EQ(utf8::length(fit_row(too_big, 75)), 75u);
}

TEST_F(ShellTest, TnescWaitsOnlyForItsKeys) {
    // If this key were kept, the first question would be answered yes instead of by the later 'n'.
    t.screen().push_key('t');  // typed ahead: dropped
    t.keys({'x', K_ENTER, K_DOWN, 'n'});
    EXPECT_FALSE(TNESC("   Czy skasować? (T/N)   "));
    t.keys({'T'});
    EXPECT_TRUE(TNESC("Pytanie"));
    t.keys({K_ESC});
    EXPECT_FALSE(TNESC("Pytanie"));
    t.keys({'q', K_ESC});
    // The form with a leading true returns the key that ended the question instead of a yes or no,
    // so Esc can be told apart from 'N'. It also shows the question in the error colours.
    EXPECT_EQ(TNESC(true, "Pytanie"), K_ESC);
    t.then([&] { EXPECT_EQ(t.colour(24, 40), "GR+/R"); });
    t.keys({'N'});
    EXPECT_EQ(TNESC(true, "Pytanie"), 'N');
    EXPECT_EQ(t.line(24), std::string(80, ' '));
}

TEST_F(ShellTest, EntescTakesEnterOrEsc) {
    t.keys({'t', K_ENTER});
    EXPECT_TRUE(ENTESC("Naciśnij Enter"));
    t.keys({K_ESC});
    EXPECT_FALSE(ENTESC("Naciśnij Enter"));
}

// 22 items and two borders need 24 rows, so a box asked for at row 10 moves up to rows 0 to 23.
// The result is the item's number counted from 1, and 0 after Esc.
TEST_F(ShellTest, MenuexMovesTheBoxOntoTheScreen) {
    std::vector<std::string> items;
    for (int i = 0; i < 22; ++i) items.push_back("Pozycja " + std::to_string(100 + i));
    t.then([&] {
        EXPECT_EQ(t.at(0, 5, 2), "┌─");
        EXPECT_EQ(t.at(1, 6, 14), " Pozycja 100 │");
        EXPECT_EQ(t.at(23, 5, 1), "└");
        EXPECT_EQ(t.colour(1, 8), "N/G");  // the bar on the first item (menu colours, enhanced)
        EXPECT_EQ(t.colour(2, 8), "N/GR");
    });
    t.keys({K_DOWN, K_ENTER});
    EXPECT_EQ(MENUEX(10, 5, items), 2);
    EXPECT_EQ(t.line(0), std::string(80, ' '));  // kept: the screen is back

    t.then([&] { EXPECT_EQ(t.at(3, 64, 1), "┌"); });  // 70 + 4 + 11 > 79: moved left to 79 - 4 - 11
    // An item's first letter picks it at once, without Enter.
    t.keys({'b'});
    EXPECT_EQ(MENUEX(3, 70, {"Alfa  ", "Beta", "Gamma      "}), 2);
    t.keys({K_UP, K_ESC});
    EXPECT_EQ(MENUEX(3, 10, {"Alfa", "Beta"}), 0);
    t.keys({K_UP, K_ENTER});  // the bar wraps from the first item to the last
    EXPECT_EQ(MENUEX(3, 10, {"Alfa", "Beta", "Gamma"}), 3);
}

// The same text is shown first with the letters off and then with them on. The option takes effect
// in two steps: POLSKA1 writes the file, and letters_start reads it and sets JESTPOL.
TEST_F(ShellTest, PolishLettersFollowTheScreenOption) {
    CZEKAJ();
    EXPECT_TRUE(t.find("Prosze czekac..."));
    // The number of underscores decides the case, not the letter: "&_Z." gives z, and "&__z."
    // gives Ż further down. A code without its closing dot, such as "&_L", stays as it is.
    EXPECT_EQ(polish_letters("&_a.&__S.&_Z.x&_L"), "aSzx&_L");

    t.keys({K_ESC});
    POLSKA1();  // on, the letter file is created
    ASSERT_TRUE(std::filesystem::exists("POLZNAK.DEF"));
    // One byte for each of the nine Polish letters in lower and upper case.
    EXPECT_EQ(std::filesystem::file_size("POLZNAK.DEF"), 18u);
    letters_start();
    EXPECT_TRUE(JESTPOL.get());
    CZEKAJ();
    EXPECT_TRUE(t.find("Proszę czekać..."));
    EXPECT_EQ(polish_letters("&_a.&__S.&__z."), "ąŚŻ");
}

TEST_F(ShellTest, PrinterLettersAreWrittenForTheChosenEncoding) {
    t.keys({'x'});  // refused: the hint shows, the field stays
    t.then([&] { EXPECT_TRUE(t.find("Wpisz: W-nie obslugiwac drukarki")); });
    t.keys({'L', 'M', K_ESC});
    POLSKA3();
    EXPECT_EQ(POLSKA_3.get(), "2");
    EXPECT_EQ(POLSKA_D.get(), "M");
    // Opened in binary mode so that the bytes compare exactly with what printer_letters returns.
    std::ifstream in("POLZNAK.DRU", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, printer_letters("M"));
    // char may be signed, in which case 0x8F would be negative and the comparison with the int
    // would fail without the cast.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x8F);  // Ą in Mazovia
    EXPECT_TRUE(std::filesystem::exists("POLSKA.mem"));
}

// The filled cells are value * width / maximum rounded half up: 1.25 * 4 / 10 = 0.5 fills one
// cell. The result is held between 0 and the width, so 15 of 10 is full and -3 is empty, and a
// maximum of 0 gives an empty bar instead of a division by zero.
TEST_F(ShellTest, ProgressBarsNeverFail) {
    struct Case {
        Decimal value, maximum;
        int width;
        const char* bar;
    } cases[] = {
        {5, 10, 10, "▓▓▓▓▓░░░░░"},   {0, 10, 4, "░░░░"},          {3, 10, 4, "▓░░░"},  // round(1.2)
        {"1.25"_dec, 10, 4, "▓░░░"}, {"6.25"_dec, 10, 4, "▓▓▓░"},                      // 2.5 rounds up
        {5, 0, 4, "░░░░"},           {15, 10, 4, "▓▓▓▓"},         {-3, 10, 4, "░░░░"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PROGRESSBAR(c.value, c.maximum, c.width), c.bar)
            << c.value.to_string() << "/" << c.maximum.to_string();
    // The empty cell's character comes first in the pair and the filled one second.
    EXPECT_EQ(PROGRESSBAR(1, 2, 4, "-#"), "##--");
}

// The screens' amounts write what the program's "@E" pictures write.
TEST_F(ShellTest, ScreenAmountsAreGroupedWithADecimalComma) {
    struct Case {
        Decimal value;
        int width, decimals;
        std::string shown;
    };
    // An amount is right-aligned in its width and rounded half up. If the grouped form is too
    // wide, the blanks between groups go: 1 234 567,89 needs 12 columns, 1234567,89 fits into 10.
    // If that is still too wide, the grouped form is written whole beyond the width, so no digit
    // is lost.
    const Case cases[] = {
        {"52150"_dec, 13, 2, "    52 150,00"},
        {"-52150.5"_dec, 13, 2, "   -52 150,50"},
        {"0.005"_dec, 10, 2, "      0,01"},
        {"1234567.891"_dec, 9, 2, "1 234 567,89"},  // longer: whole
        {"123456"_dec, 9, 0, "  123 456"},
        {"999.99"_dec, 6, 2, "999,99"},
        {"1234567.89"_dec, 10, 2, "1234567,89"},
        {"-123456.5"_dec, 9, 2, "-123 456,50"},  // closed up; still longer: whole
    };
    for (const auto& c : cases) EXPECT_EQ(screen_amount(c.value, c.width, c.decimals), c.shown) << c.value.to_string();
    // Two decimals are the default, and the picture is 14 characters wide like the requested
    // width.
    EXPECT_EQ(screen_amount("2150"_dec, 14), TRANSFORM("2150"_dec, "@E 999 999 999.99"));
}

TEST_F(ShellTest, PrintTextExSwitchesColoursInline) {
    std::string before = t.screen().colours().text();
    // The colour marks in braces take no columns: "Stan: " fills columns 0 to 5, the coloured word
    // 6 to 10, and "koniec" starts at 12. The marks affect this text only; the screen's own
    // colours are the same afterwards.
    PRINTTEXTEX(5, 0, "Stan: {GR+/B}ważny{W/N} koniec");
    EXPECT_EQ(t.at(5, 0, 18), "Stan: ważny koniec");
    EXPECT_EQ(t.colour(5, 6), "GR+/B");
    EXPECT_EQ(t.colour(5, 12), "W/N");
    EXPECT_EQ(t.colour(5, 0), "GR/N");
    EXPECT_EQ(t.screen().colours().text(), before);
    CENTER(7, "abcd");
    EXPECT_EQ(t.find("abcd")->col, 38);
}

TEST_F(ShellTest, ValidTakNieCompletesTheAnswer) {
    Value answer = "N";
    GetList gets;
    // The "!" picture turns 't' into 'T' before the check sees it. 'X' is refused and the field
    // stays open for the next key. On success the check writes the whole word at the field's
    // place, while the variable keeps the single letter.
    gets.add(4, 10, answer, "!").valid([](Get& g) { return VALIDTAKNIE(g.value().text(), g.row(), g.col()); });
    t.keys({'x', 't'});
    read(gets);
    EXPECT_EQ(answer.text(), "T");
    EXPECT_EQ(t.at(4, 10, 3), "Tak");
    EXPECT_EQ(t.colour(4, 11), "W+/N");
}

// The last line given stands on row 24 and the earlier one above it. A key such as 'M' closes the
// help and is put back for the caller to act on, but F1 is swallowed, so it cannot reopen the
// help.
TEST_F(ShellTest, HelpLinesPutBackTheKeyThatClosesThem) {
    t.then([&] {
        EXPECT_EQ(t.find("F10 - szukaj")->row, 24);
        EXPECT_EQ(t.find("Ins - dopisz")->row, 23);
    });
    t.keys({'M'});
    WYSWIETLPOMOC({"Ins - dopisz", "F10 - szukaj"});
    EXPECT_EQ(t.screen().inkey(), 'M');
    EXPECT_FALSE(t.find("F10 - szukaj"));
    t.keys({K_F1});
    WYSWIETLPOMOC({"Pomoc"});
    EXPECT_EQ(t.screen().inkey(), 0);
}

TEST_F(ShellTest, KomunikatCopiesItsLinesToTheClipboard) {
    t.then([&] {
        EXPECT_TRUE(t.find("Pierwsza linia"));
        EXPECT_TRUE(t.find("Zamknij"));
        EXPECT_TRUE(t.find("Kopiuj komunikat do schowka"));
    });
    // Right moves from the close button to the copy button. The check below stops at "zosta",
    // before a letter whose look depends on the Polish letters option.
    t.keys({K_RIGHT, K_ENTER});
    t.then([&] { EXPECT_TRUE(t.find("Komunikat zosta")); });
    t.keys({K_SPACE, K_ESC});
    KOMUNIKAT("Pierwsza linia;Druga linia");
    // The semicolons that separate lines on the screen become line feeds in the clipboard.
    EXPECT_EQ(t.screen().clipboard(), "Pierwsza linia\nDruga linia");
    EXPECT_FALSE(t.find("Pierwsza linia"));
}

TEST_F(ShellTest, TextViewerScrollsAndSavesToAFile) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Linia " + std::to_string(i) + "\n";
    t.then([&] {
        EXPECT_EQ(t.at(4, 1, 7), "Linia 1");
        EXPECT_TRUE(t.find(polish_letters("Esc - zamknij | C - kopiuj do schowka | Z - zapisz | ↑/↓ - przewiń")));
    });
    t.keys({K_PGDN});
    t.then([&] { EXPECT_EQ(t.at(4, 1, 8), "Linia 18"); });
    t.keys({'z'});
    t.text("wynik.txt");
    t.keys({K_ENTER, K_ESC, K_ESC});
    WYSWIETLTEKST(text, 3, 22, "Tytuł");
    std::ifstream in("wynik.txt");
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The file holds the whole text, not just the part in view, with its line ends unchanged.
    EXPECT_EQ(saved, text);
}

TEST_F(ShellTest, ColoursScreenSavesTheDisplayKind) {
    t.keys({'M'});
    TAB_KOLO();
    EXPECT_EQ(KINESKOP.get(), "M");
    // Overwrites the value in memory, so the "M" read back afterwards can only have come from the
    // saved file.
    VarStore::global().set("KINESKOP", "K");
    ASSERT_TRUE(VarStore::global().restore("kolor.mem").ok());
    EXPECT_EQ(KINESKOP.get(), "M");
    EXPECT_EQ(CCOLDLG.get(), "W/N,N/W,,N,N/W");
}

TEST_F(ShellTest, ColoursScreenTakesUserColours) {
    t.keys({'U'});
    t.then([&] { EXPECT_TRUE(t.find("M O D Y F I K A C J A")); });
    t.keys({K_DOWN, K_DOWN});
    // The blanks overwrite the rest of the field, and the stored colour comes back as plain "B".
    t.text("B  ");  // the third base colour (G) becomes blue
    t.keys({K_CTRL_W});
    t.keys({'T', K_ESC});
    TAB_KOLO();
    EXPECT_EQ(KINESKOP.get(), "U");
    EXPECT_EQ(CCCG.get(), "B");
    EXPECT_TRUE(std::filesystem::exists("KOLUZYT.mem"));
    // This scheme is derived from the changed base colour, so the schemes were rebuilt and not
    // merely the base colour stored.
    EXPECT_EQ(CCOLSTA.get(), "B/N,N/B,,N,B/N");
}

}  // namespace
}  // namespace tvx::shell

namespace tvx::shell {
namespace {

using namespace screen;
using testing::ShellTest;

TEST_F(ShellTest, ClsFillsTheWindowAndPauseWaits) {
    t.screen().say(5, 5, "xxxxxxxxxxxxxxxxxxxx");
    const int frames = t.term().presents();
    CLS(4, 2, 8, 40, "░");
    // More than one frame must be presented, so the fill cannot appear in a single step.
    EXPECT_GT(t.term().presents(), frames + 1);  // an opening animation, frame by frame
    // Columns 2 to 40 inclusive are 39 cells. The shade character takes several bytes in UTF-8, so
    // the string is built by appending rather than by repeating a char.
    std::string shade;
    for (int i = 0; i < 39; ++i) shade += "░";
    EXPECT_EQ(t.at(4, 2, 39), shade);
    EXPECT_EQ(t.at(8, 40, 2), "░ ");
    const int64_t start = t.screen().now_ms();
    PAUSE(2);
    EXPECT_GE(t.screen().now_ms() - start, 2000);
}

// The two calls form a pair: the first replaces the screen with its message, the second brings
// back the old contents and colours. Keys typed in between are dropped, so they do not reach
// whatever reads the keyboard next.
TEST_F(ShellTest, LockedScreenGivesBackScreenAndColour) {
    t.screen().say(2, 2, "Ekran");
    const std::string colour = t.screen().colours().text();
    ZABLOKUJEKRAN("Trwa kopiowanie");
    EXPECT_EQ(t.find("Trwa kopiowanie")->row, 12);
    EXPECT_FALSE(t.find("Ekran"));
    t.screen().push_key('x');  // typed meanwhile: discarded
    ODBLOKUJEKRAN();
    EXPECT_TRUE(t.find("Ekran"));
    EXPECT_EQ(t.screen().colours().text(), colour);
    EXPECT_EQ(t.screen().inkey(), 0);
}

}  // namespace
}  // namespace tvx::shell
