// The messages of all three programs, in one table: Shift_JIS printf formats,
// printed through console_print(), which transcodes them for the console.
// Each comes with its text and an English gloss. Their only conversions are
// %s (a member name, a path or a pack input, each shown as console_print()
// says), %d and %2.2f.
//
// A new text goes in as its Shift_JIS bytes:
//   printf '%s' 'ファイル[%s]' | iconv -f UTF-8 -t CP932 | od -An -v -tx1
// gives every byte in hex, to be written as \xNN; an ASCII byte may stay as
// itself, except a hex digit right after an escape (which would extend it).
// Add the text to kProgramTexts too.
//
// The console finds a text's transcoding by its address, so each text is an
// inline variable: one address in the whole program, whichever source
// prints it and whichever gave the table to begin_run().
#ifndef ZORARC_CLI_MESSAGES_H_
#define ZORARC_CLI_MESSAGES_H_

#include <cstddef>

#include "platform/platform.h"

// The version shown in the banners, as "%2.2f".
inline constexpr double kVersion = 1.0;

// clang-format off
// ---- zorarc ------------------------------------------------------------------

// No line end of its own: the title's leading line feed ends it.
inline constexpr char kBanner[] = "\nRORIZE  Version %2.2f (1997/11/29)  (C) zorarc contributors";

// "\nZOR ARC展開ソフト for Win32\n"
// (ZOR ARC extraction tool for Win32)
inline constexpr char kTitle[] = "\nZOR ARC\x93W\x8AJ\x83\\\x83t\x83g for Win32\n";

// "Usege: アーカイブ内ファイルのリスト出力   zorarc <arcfile>\n"
// (list output of the archive's contents)
inline constexpr char kUsageList[] = "Usege: \x83\x41\x81[\x83J\x83\x43\x83u\x93\xE0\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x83\x8A\x83X\x83g\x8Fo\x97\xCD   zorarc <arcfile>\n";

// "       アーカイブ内ファイルの取り出し     zorarc <arcfile> <listfile>\n"
// (taking members out of the archive)
inline constexpr char kUsageExtract[] = "       \x83\x41\x81[\x83J\x83\x43\x83u\x93\xE0\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x8E\xE6\x82\xE8\x8Fo\x82\xB5     zorarc <arcfile> <listfile>\n";

// "       (リストファイルに '*' を指定すると全ファイル展開)\n"
// (giving '*' as the list file extracts all files)
inline constexpr char kUsageAll[] = "       (\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B\x82\xC9 '*' \x82\xF0\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xC6\x91S\x83t\x83@\x83\x43\x83\x8B\x93W\x8AJ)\n";

// "ファイルリストの読み込みに失敗しました.\n"
// (Failed to read the file list.)
inline constexpr char kDirectoryFailed[] = "\x83t\x83@\x83\x43\x83\x8B\x83\x8A\x83X\x83g\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// "ARCファイル[%s]をオープンできません.\n"
// (Cannot open ARC file [%s].)
inline constexpr char kCannotCreateList[] = "ARC\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// "\n全部で%d個のファイルがあります.\n"
// (There are %d files in all.)
inline constexpr char kListSummary[] = "\n\x91S\x95\x94\x82\xC5%d\x8C\xC2\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7.\n";

// "リストファイルの番号のうち%d個はアーカイブにありません.\n"
// (%d numbers of the list file are not in the archive.)
inline constexpr char kUnknownNumbers[] = "\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x94\xD4\x8D\x86\x82\xCC\x82\xA4\x82\xBF%d\x8C\xC2\x82\xCD\x83\x41\x81[\x83J\x83\x43\x83u\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

// "リストファイル[%s]は%d行目から読めません.\n"
// (List file [%s] cannot be read from line %d on.)
inline constexpr char kListReadStopped[] = "\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD%d\x8Ds\x96\xDA\x82\xA9\x82\xE7\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1.\n";

// "%sを取り出しています(%d/%d)...\n"
// (Extracting %s (%d/%d)...)
inline constexpr char kExtracting[] = "%s\x82\xF0\x8E\xE6\x82\xE8\x8Fo\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7(%d/%d)...\n";

// "ファイル[%s]のデータが途中で終わっています.\n"
// (The data of file [%s] ends early.)
inline constexpr char kDataEndsEarly[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCC\x83\x66\x81[\x83^\x82\xAA\x93r\x92\x86\x82\xC5\x8FI\x82\xED\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7.\n";

// "ファイル[%s]は安全でない名前のため取り出しません.\n"
// (File [%s] is not extracted: its name is unsafe.)
inline constexpr char kUnsafeName[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x88\xC0\x91S\x82\xC5\x82\xC8\x82\xA2\x96\xBC\x91O\x82\xCC\x82\xBD\x82\xDF\x8E\xE6\x82\xE8\x8Fo\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]はアーカイブ自身のため取り出しません.\n"
// (File [%s] is not extracted: it is the archive itself.)
inline constexpr char kArchiveItself[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x83\x41\x81[\x83J\x83\x43\x83u\x8E\xA9\x90g\x82\xCC\x82\xBD\x82\xDF\x8E\xE6\x82\xE8\x8Fo\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n";

// "\n全部で%d個のファイルを出力しました.\n"
// (Output %d files in all.)
inline constexpr char kExtractSummary[] = "\n\x91S\x95\x94\x82\xC5%d\x8C\xC2\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x8Fo\x97\xCD\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// ---- zorarc-pack ---------------------------------------------------------------

inline constexpr char kPackBanner[] = "\nzorarc-pack  Version %2.2f  (C) zorarc contributors";

// "\nZOR ARC作成ソフト\n"
// (ZOR ARC creation tool)
inline constexpr char kPackTitle[] = "\nZOR ARC\x8D\xEC\x90\xAC\x83\\\x83t\x83g\n";

// "Usage: ファイルを指定の順に格納           zorarc-pack <arcfile> <file>...\n"
// (storing files in the order given)
inline constexpr char kPackUsageFiles[] = "Usage: \x83t\x83@\x83\x43\x83\x8B\x82\xF0\x8Ew\x92\xE8\x82\xCC\x8F\x87\x82\xC9\x8Ai\x94[           zorarc-pack <arcfile> <file>...\n";

// "       リストファイルの番号順に格納       zorarc-pack <arcfile> @<listfile>\n"
// (storing in the order of the list file's numbers)
inline constexpr char kPackUsageList[] = "       \x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x94\xD4\x8D\x86\x8F\x87\x82\xC9\x8Ai\x94[       zorarc-pack <arcfile> @<listfile>\n";

// "ファイル[%s]は通常のファイルではありません.\n"
// (File [%s] is not a regular file.)
inline constexpr char kNotRegular[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x92\xCA\x8F\xED\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]は格納できない名前です.\n"
// (File [%s] has a name that cannot be stored.)
inline constexpr char kBadName[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x8Ai\x94[\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x96\xBC\x91O\x82\xC5\x82\xB7.\n";

// "ファイル[%s]は安全でない名前のため格納しません.\n"
// (File [%s] is not stored: its name is unsafe.)
inline constexpr char kPackUnsafeName[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x88\xC0\x91S\x82\xC5\x82\xC8\x82\xA2\x96\xBC\x91O\x82\xCC\x82\xBD\x82\xDF\x8Ai\x94[\x82\xB5\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]の名前は12バイトを超えています.\n"
// (The name of file [%s] is longer than 12 bytes.)
inline constexpr char kNameTooLong[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCC\x96\xBC\x91O\x82\xCD\x31\x32\x83o\x83\x43\x83g\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7.\n";

// "ファイル[%s]の名前はShift_JISで表せません.\n"
// (The name of file [%s] cannot be written in Shift_JIS.)
inline constexpr char kNotShiftJis[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCC\x96\xBC\x91O\x82\xCDShift_JIS\x82\xC5\x95\\\x82\xB9\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]と[%s]は同じ名前です.\n"
// (Files [%s] and [%s] have the same name.)
inline constexpr char kSameName[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xC6[%s]\x82\xCD\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xC5\x82\xB7.\n";

// "ファイル[%s]はリストファイルです. リストから格納するには@%sと指定してください.\n"
// (File [%s] is a list file. To pack from the list, give @%s.)
inline constexpr char kListGivenAsFile[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xB7. \x83\x8A\x83X\x83g\x82\xA9\x82\xE7\x8Ai\x94[\x82\xB7\x82\xE9\x82\xC9\x82\xCD@%s\x82\xC6\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2.\n";

// "ファイル[%s]は大きすぎます.\n"
// (File [%s] is too large.)
inline constexpr char kTooLarge[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7.\n";

// "ファイルが多すぎます.\n"
// (Too many files.)
inline constexpr char kTooMany[] = "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7.\n";

// "ファイル[%s]は読み込み中に変わりました.\n"
// (File [%s] changed while it was read.)
inline constexpr char kChanged[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86\x82\xC9\x95\xCF\x82\xED\x82\xE8\x82\xDC\x82\xB5\x82\xBD.\n";

// "ファイル[%s]を読み込めません.\n"
// (Cannot read file [%s].)
inline constexpr char kCannotReadFile[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]は作成するアーカイブ自身です.\n"
// (File [%s] is the archive being made.)
inline constexpr char kPackingItself[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCD\x8D\xEC\x90\xAC\x82\xB7\x82\xE9\x83\x41\x81[\x83J\x83\x43\x83u\x8E\xA9\x90g\x82\xC5\x82\xB7.\n";

// "リストファイル[%s]の%d行目が読めません.\n"
// (Line %d of list file [%s] cannot be read.)
inline constexpr char kListBadLine[] = "\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCC%d\x8Ds\x96\xDA\x82\xAA\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1.\n";

// "リストファイル[%s]の番号%dが重複しています.\n"
// (Number %d of list file [%s] is given twice.)
inline constexpr char kListDuplicate[] = "\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xCC\x94\xD4\x8D\x86%d\x82\xAA\x8F\x64\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7.\n";

// "%sを格納しています(%d/%d)...\n"
// (Storing %s (%d/%d)...)
inline constexpr char kPacking[] = "%s\x82\xF0\x8Ai\x94[\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7(%d/%d)...\n";

// "\n全部で%d個のファイルを格納しました.\n"
// (Stored %d files in all.)
inline constexpr char kPackSummary[] = "\n\x91S\x95\x94\x82\xC5%d\x8C\xC2\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x8Ai\x94[\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// "格納するファイルがありません.\n"
// (There are no files to store.)
inline constexpr char kNothingToPack[] = "\x8Ai\x94[\x82\xB7\x82\xE9\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

// ---- zorarc-mount ------------------------------------------------------------

inline constexpr char kMountBanner[] = "\nzorarc-mount  Version %2.2f  (C) zorarc contributors";

// "\nZOR ARCマウントソフト\n"
// (ZOR ARC mount tool)
inline constexpr char kMountTitle[] = "\nZOR ARC\x83}\x83\x45\x83\x93\x83g\x83\\\x83t\x83g\n";

// "Usage: フォルダとしてマウント   zorarc-mount [-f] <arcfile> <mountpoint>\n"
// (mounting as a folder)
inline constexpr char kMountUsageMount[] = "Usage: \x83t\x83H\x83\x8B\x83_\x82\xC6\x82\xB5\x82\xC4\x83}\x83\x45\x83\x93\x83g   zorarc-mount [-f] <arcfile> <mountpoint>\n";

// "       マウントの解除           fusermount3 -u <mountpoint>\n"
// (unmounting)
inline constexpr char kMountUsageUnmount[] = "       \x83}\x83\x45\x83\x93\x83g\x82\xCC\x89\xF0\x8F\x9C           fusermount3 -u <mountpoint>\n";

// "       (-f を指定するとフォアグラウンドで動作)\n"
// (giving -f runs it in the foreground)
inline constexpr char kMountUsageForeground[] = "       (-f \x82\xF0\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xC6\x83t\x83H\x83\x41\x83O\x83\x89\x83\x45\x83\x93\x83h\x82\xC5\x93\xAE\x8D\xEC)\n";

// "[%s]にマウントできません.\n"
// (Cannot mount on [%s].)
inline constexpr char kCannotMount[] = "[%s]\x82\xC9\x83}\x83\x45\x83\x93\x83g\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// ---- More than one program ----------------------------------------------------

// "このファイルの拡張子は.arcではありません.\n"
// (This file's extension is not .arc.)
inline constexpr char kNotArc[] = "\x82\xB1\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xCC\x8Ag\x92\xA3\x8Eq\x82\xCD.arc\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]をオープンできません.\n"
// (Cannot open file [%s].)
inline constexpr char kCannotOpenFile[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// "リストファイル[%s]をオープンできません.\n"
// (Cannot open list file [%s].)
inline constexpr char kCannotOpenList[] = "\x83\x8A\x83X\x83g\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]を作成できません.\n"
// (Cannot create file [%s].)
inline constexpr char kCannotCreate[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// "ファイル[%s]に書き込めません.\n"
// (Cannot write to file [%s].)
inline constexpr char kCannotWrite[] = "\x83t\x83@\x83\x43\x83\x8B[%s]\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1.\n";

// clang-format on

// Every text above, for begin_run().
inline constexpr const char* kProgramTexts[] = {

    kBanner,

    kTitle,

    kUsageList,

    kUsageExtract,

    kUsageAll,

    kDirectoryFailed,

    kCannotCreateList,

    kListSummary,

    kUnknownNumbers,

    kListReadStopped,

    kExtracting,

    kDataEndsEarly,

    kUnsafeName,

    kArchiveItself,

    kExtractSummary,

    kPackBanner,

    kPackTitle,

    kPackUsageFiles,

    kPackUsageList,

    kNotRegular,

    kBadName,

    kPackUnsafeName,

    kNameTooLong,

    kNotShiftJis,

    kSameName,

    kListGivenAsFile,

    kTooLarge,

    kTooMany,

    kChanged,

    kCannotReadFile,

    kPackingItself,

    kListBadLine,

    kListDuplicate,

    kPacking,

    kPackSummary,

    kNothingToPack,

    kMountBanner,

    kMountTitle,

    kMountUsageMount,

    kMountUsageUnmount,

    kMountUsageForeground,

    kCannotMount,

    kNotArc,

    kCannotOpenFile,

    kCannotOpenList,

    kCannotCreate,

    kCannotWrite,

};
inline constexpr std::size_t kProgramTextCount = sizeof kProgramTexts / sizeof kProgramTexts[0];
static_assert(kProgramTextCount <= kMaxProgramTexts, "begin_run() takes no more texts");

#endif  // ZORARC_CLI_MESSAGES_H_
