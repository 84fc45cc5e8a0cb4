/*
 * Turns errno values and DOS error codes into German messages and raises run-time errors. The
 * system's text is looked up when the error is thrown and travels inside the exception; the full
 * message is put together later from its fields. The message texts here are CP437 bytes, and UTF-8
 * is produced only by converting the finished system text. errno itself is never read, so callers
 * must save it and pass it in.
 */
#include "platform/fatal.h"

#include <cerrno>

#include "platform/cp437.h"

namespace kal {

std::string SystemErrorText(int errno_value) {
  // CP437: 0x84 ä, 0x94 ö, 0x81 ü, 0xE1 ß.
  switch (errno_value) {
    case EPERM: return "Operation nicht erlaubt";
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case EIO: return "Ein-/Ausgabefehler";
    case ENXIO: return "Kein solches Ger\x84t oder keine solche Adresse";
    case EBADF: return "Ung\x81ltiger Dateideskriptor";
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the "be" would become part of \x81.
    case EAGAIN: return "Ressource vor\x81" "bergehend nicht verf\x81gbar";
    case ENOMEM: return "Nicht gen\x81gend Hauptspeicher";
    case EACCES: return "Keine Berechtigung";
    case EBUSY: return "Ger\x84t oder Ressource belegt";
    case EEXIST: return "Die Datei existiert bereits";
    case EXDEV: return "Ung\x81ltige Verkn\x81pfung zwischen Ger\x84ten";
    case ENODEV: return "Kein solches Ger\x84t";
    case ENOTDIR: return "Ist kein Verzeichnis";
    case EISDIR: return "Ist ein Verzeichnis";
    case EINVAL: return "Ung\x81ltiges Argument";
    case ENFILE:
    case EMFILE: return "Zu viele offene Dateien";
    case ETXTBSY: return "Programmdatei ist in Gebrauch";
    case EFBIG: return "Datei zu gro\xE1";
    case ENOSPC: return "Auf dem Ger\x84t ist kein Speicherplatz mehr verf\x81gbar";
    case ESPIPE: return "Unzul\x84ssige Positionierung";
    case EROFS: return "Dateisystem nur lesbar";
    case EMLINK: return "Zu viele Verkn\x81pfungen";
    case EPIPE: return "Die Gegenseite hat die Verbindung geschlossen";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case ENOTEMPTY: return "Verzeichnis ist nicht leer";
    case ELOOP: return "Zu viele symbolische Verkn\x81pfungen";
    case EDQUOT: return "Speicherkontingent \x81" "berschritten";
    case ETIMEDOUT: return "Zeit\x81" "berschreitung";
    case ECONNREFUSED: return "Verbindung verweigert";
    case EINTR: return "Unterbrochen";
    // Unlisted values keep their number, so the cause can still be looked up.
    default: return "Systemfehler " + std::to_string(errno_value);
  }
}

std::string SystemErrorTextUtf8(int errno_value) { return Cp437ToUtf8(SystemErrorText(errno_value)); }

void FailRunTime(int dos_code, const std::string& what, int errno_value) {
  RunTimeError e;
  e.code = dos_code;
  e.what = what;
  // Zero means that no system call failed; detail then stays empty and the message has no part in
  // parentheses.
  if (errno_value != 0) e.detail = SystemErrorText(errno_value);
  // RunTimeError does not derive from std::exception, so a handler for that type will not catch
  // it.
  throw e;
}

std::string DescribeRunTimeError(const RunTimeError& e) {
  const char* text;
  switch (e.code) {
    case kDosFileNotFound: text = "Datei nicht gefunden"; break;
    case kDosPathNotFound: text = "Pfad nicht gefunden"; break;
    case kDosAccessDenied: text = "Zugriff verweigert"; break;
    case kDosWriteFault: text = "Schreibfehler"; break;
    case kDosReadFault: text = "Lesefehler"; break;
    // DosTextWriter raises this code when it is written to or synced with no file open.
    case 103: text = "Datei nicht ge\x94" "ffnet"; break;
    default: text = "Fehler"; break;
  }
  // Code 5 with what "A.TXT" and EACCES gives "Laufzeitfehler 5: Zugriff verweigert: A.TXT (Keine
  // Berechtigung)".
  std::string s = "Laufzeitfehler " + std::to_string(e.code) + ": " + text;
  if (!e.what.empty()) s += ": " + e.what;
  if (!e.detail.empty()) s += " (" + e.detail + ")";
  return s;
}

}  // namespace kal
