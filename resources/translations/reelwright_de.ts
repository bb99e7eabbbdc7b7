<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AboutTexts</name>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>This program is protected by copyright law and international treaties. Copying, changing or passing on this program, or any part of it, without the owner&apos;s written permission is not allowed.</source>
        <translation>Dieses Programm ist durch das Urheberrecht und internationale Verträge geschützt. Das Programm oder Teile davon ohne schriftliche Erlaubnis des Rechteinhabers zu kopieren, zu ändern oder weiterzugeben ist nicht gestattet.</translation>
    </message>
</context>
<context>
    <name>ConversionPage</name>
    <message>
        <source>Width x Height</source>
        <translation>Breite x Höhe</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Output file:</source>
        <translation>Ausgabedatei:</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Aktuelle Datei:</translation>
    </message>
</context>
<context>
    <name>ConversionRun</name>
    <message>
        <source>%1 of the files could not be joined; the log says why.</source>
        <translation>%1 der Dateien konnten nicht zusammengefügt werden; das Protokoll nennt den Grund.</translation>
    </message>
    <message>
        <source>None of the files could be added to the conversion; %1.</source>
        <translation>Keine der Dateien konnte zur Umwandlung hinzugefügt werden; %1.</translation>
    </message>
    <message>
        <source>Converting...</source>
        <translation>In Arbeit...</translation>
    </message>
    <message>
        <source>Finish.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>File (%1): %2</source>
        <translation>Datei (%1): %2</translation>
    </message>
    <message>
        <source>File (%1): warning: %2</source>
        <translation>Datei (%1): Warnung: %2</translation>
    </message>
    <message>
        <source>Output file written as %1</source>
        <translation>Ausgabedatei geschrieben als %1</translation>
    </message>
    <message>
        <source>The conversion was cancelled: %1 file(s) stopped or not started; nothing of them was kept.</source>
        <translation>Die Umwandlung wurde abgebrochen: %1 Datei(en) angehalten oder nicht begonnen; von ihnen wurde nichts behalten.</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>Die Umwandlung wurde abgebrochen.</translation>
    </message>
</context>
<context>
    <name>DownloadPage</name>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
    <message>
        <source>Update downloader</source>
        <translation>yt-dlp erneuern</translation>
    </message>
    <message>
        <source>yt-dlp %1 is ready for downloads.</source>
        <translation>yt-dlp %1 ist bereit zum Herunterladen.</translation>
    </message>
    <message>
        <source>yt-dlp was not updated: %1</source>
        <translation>yt-dlp wurde nicht aktualisiert: %1</translation>
    </message>
</context>
<context>
    <name>DownloadRun</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>the video page</source>
        <translation>die Videoseite</translation>
    </message>
    <message>
        <source>the video information</source>
        <translation>die Videoinformationen</translation>
    </message>
    <message>
        <source>%1 could not be loaded: the server&apos;s answer broke the HTTP protocol</source>
        <translation>%1 konnte nicht geladen werden: Die Antwort des Servers verletzt das HTTP-Protokoll</translation>
    </message>
    <message>
        <source>%1 could not be loaded: the server answered with status %2</source>
        <translation>%1 konnte nicht geladen werden: Der Server antwortete mit Status %2</translation>
    </message>
    <message>
        <source>%1 was cut off after %2 of %3 bytes</source>
        <translation>%1 brach nach %2 von %3 Bytes ab</translation>
    </message>
    <message>
        <source>%1 was cut off after %2 bytes</source>
        <translation>%1 brach nach %2 Bytes ab</translation>
    </message>
    <message>
        <source>%1 could not be loaded: the server could not be reached</source>
        <translation>%1 konnte nicht geladen werden: Der Server war nicht erreichbar</translation>
    </message>
    <message>
        <source>%1 was not loaded: the server sent more than %2</source>
        <translation>%1 wurde nicht geladen: Der Server sandte mehr als %2</translation>
    </message>
    <message>
        <source>%1 could not be written to the download folder</source>
        <translation>%1 konnte nicht in den Download-Ordner geschrieben werden</translation>
    </message>
    <message>
        <source>the file</source>
        <translation>die Datei</translation>
    </message>
    <message>
        <source>the video %1</source>
        <translation>das Video %1</translation>
    </message>
    <message>
        <source>Download of &quot;%1&quot;: %2</source>
        <translation>Herunterladen von „%1“: %2</translation>
    </message>
    <message>
        <source>only web addresses (http or https) are fetched</source>
        <translation>nur Webadressen (http oder https) werden abgerufen</translation>
    </message>
    <message>
        <source>the video information could not be read (%1)</source>
        <translation>die Videoinformationen konnten nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>%1 is not offered</source>
        <translation>%1 wird nicht angeboten</translation>
    </message>
    <message>
        <source>%1 has an address that is not a web address</source>
        <translation>%1 hat eine Adresse, die keine Webadresse ist</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 was not kept: %2</source>
        <translation>%1 wurde nicht behalten: %2</translation>
    </message>
    <message>
        <source>no quality of the video could be downloaded</source>
        <translation>keine Qualität des Videos konnte heruntergeladen werden</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
</context>
<context>
    <name>DownloadRunDirect</name>
    <message>
        <source>the address is no media file (the server calls it %1)</source>
        <translation>die Adresse ist keine Mediendatei (der Server nennt sie %1)</translation>
    </message>
    <message>
        <source>the address is no media file (its first bytes are none)</source>
        <translation>die Adresse ist keine Mediendatei (ihre ersten Bytes sind keine)</translation>
    </message>
    <message>
        <source>the address is no media file</source>
        <translation>die Adresse ist keine Mediendatei</translation>
    </message>
</context>
<context>
    <name>DownloadRunYtDlp</name>
    <message>
        <source>yt-dlp gave no sign for %1 s and was ended</source>
        <translation>yt-dlp gab %1 s lang kein Lebenszeichen und wurde beendet</translation>
    </message>
    <message>
        <source>yt-dlp was ended by signal %1</source>
        <translation>yt-dlp wurde durch Signal %1 beendet</translation>
    </message>
    <message>
        <source>yt-dlp ended with status %1</source>
        <translation>yt-dlp endete mit Status %1</translation>
    </message>
    <message>
        <source>its answer was larger than %1 MiB</source>
        <translation>seine Antwort war größer als %1 MiB</translation>
    </message>
    <message>
        <source>; a current yt-dlp may read this site: &quot;Update downloader&quot; on the download page fetches one</source>
        <translation>; ein aktuelles yt-dlp kann diese Seite vielleicht lesen: „yt-dlp erneuern“ auf der Download-Seite holt eines</translation>
    </message>
    <message>
        <source>yt-dlp: %1; yt-dlp is more than a day old: it is updated and the link tried again</source>
        <translation>yt-dlp: %1; yt-dlp ist älter als ein Tag: Es wird aktualisiert und der Link erneut versucht</translation>
    </message>
    <message>
        <source>yt-dlp could not be updated: %1</source>
        <translation>yt-dlp konnte nicht aktualisiert werden: %1</translation>
    </message>
    <message>
        <source>yt-dlp was updated to %1; the link is tried again</source>
        <translation>yt-dlp wurde auf %1 aktualisiert; der Link wird erneut versucht</translation>
    </message>
    <message>
        <source>yt-dlp: %1</source>
        <translation>yt-dlp: %1</translation>
    </message>
    <message>
        <source>its answer could not be read</source>
        <translation>seine Antwort konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>it ended without a finished file</source>
        <translation>es endete ohne fertige Datei</translation>
    </message>
    <message>
        <source>its file was not kept: %1</source>
        <translation>seine Datei wurde nicht behalten: %1</translation>
    </message>
    <message>
        <source>the playlist was already listed in this run</source>
        <translation>die Playlist wurde in diesem Durchgang schon aufgeführt</translation>
    </message>
    <message>
        <source>playlists inside playlists go deeper than %1 levels</source>
        <translation>Playlists in Playlists reichen tiefer als %1 Ebenen</translation>
    </message>
    <message>
        <source>the playlist holds no videos</source>
        <translation>die Playlist enthält keine Videos</translation>
    </message>
    <message>
        <source>the playlist holds no videos not listed already</source>
        <translation>die Playlist enthält keine Videos, die nicht schon aufgeführt sind</translation>
    </message>
    <message>
        <source>only the first %1 videos of playlists are downloaded in one run</source>
        <translation>von Playlists werden in einem Durchgang nur die ersten %1 Videos heruntergeladen</translation>
    </message>
</context>
<context>
    <name>DownloadStatus</name>
    <message>
        <source>Waiting...</source>
        <translation>Wartet...</translation>
    </message>
    <message>
        <source>Getting YouTube URLs, please wait...</source>
        <translation>YouTube-Adressen werden abgerufen, bitte warten...</translation>
    </message>
    <message>
        <source>Getting video information...</source>
        <translation>Videoinformationen werden abgerufen...</translation>
    </message>
    <message>
        <source>Analyzing finished, ready to download...</source>
        <translation>Analyse fertig, bereit zum Herunterladen...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Updating yt-dlp, then trying again...</source>
        <translation>yt-dlp wird aktualisiert, dann neuer Versuch...</translation>
    </message>
    <message>
        <source>Finish.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>EditionProfile</name>
    <message>
        <source>The edition profile %1 </source>
        <translation>Das Editionsprofil %1 </translation>
    </message>
    <message>
        <source>cannot be read: %1.</source>
        <translation>kann nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>is not a regular file.</source>
        <translation>ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>is larger than %1 KiB: it is no edition profile.</source>
        <translation>ist größer als %1 KiB: Es ist kein Editionsprofil.</translation>
    </message>
    <message>
        <source>names no edition (key &quot;Name&quot; of section [SYSTEM]).</source>
        <translation>nennt keine Edition (Schlüssel „Name“ im Abschnitt [SYSTEM]).</translation>
    </message>
    <message>
        <source>names an edition longer than %1 characters.</source>
        <translation>nennt eine Edition mit mehr als %1 Zeichen.</translation>
    </message>
    <message>
        <source>names an edition with a control character.</source>
        <translation>nennt eine Edition mit einem Steuerzeichen.</translation>
    </message>
</context>
<context>
    <name>FitSize</name>
    <message>
        <source>No limit</source>
        <translation>Keine Grenze</translation>
    </message>
</context>
<context>
    <name>FormAbout</name>
    <message>
        <source>About </source>
        <translation>Über </translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Web site:</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>Support:</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Product information</source>
        <translation>Produktinformationen</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>To ensure you&apos;re using the latest version, click on the 
Updates button below.</source>
        <translation>Um sicherzugehen, dass Sie die neueste Version verwenden, klicken Sie 
unten auf „Aktualisierungen“.</translation>
    </message>
    <message>
        <source>&amp;Updates...</source>
        <translation>&amp;Aktualisierungen...</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>„%1“ ist keine gültige ganze Zahl</translation>
    </message>
    <message>
        <source>Cannot read the picture &quot;%1&quot;: %2</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. No such file or directory.</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. Datei oder Ordner nicht gefunden.</translation>
    </message>
</context>
<context>
    <name>FormAboutPaid</name>
    <message>
        <source>About %s</source>
        <translation>Über %s</translation>
    </message>
    <message>
        <source>Version %s</source>
        <translation>Version %s</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>FormFailedAddFile</name>
    <message>
        <source>Failed to Add Files</source>
        <translation>Dateien nicht hinzugefügt</translation>
    </message>
    <message>
        <source>Failed to add the following files. The converter might not support the file type or might not support the codec that was used to compress the file. Click &quot;More Information&quot; to view a list of supported file types and releavant codecs.</source>
        <translation>Diese Dateien konnten nicht hinzugefügt werden: Dateityp oder Codec werden vielleicht nicht unterstützt. „Mehr Infos“ zeigt, welche Dateitypen und Codecs unterstützt werden.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>More Information...</source>
        <translation>Mehr Infos...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>FormLog</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>Protokoll &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Save Log...</source>
        <translation>Protokoll &amp;speichern...</translation>
    </message>
    <message>
        <source>Delete log?</source>
        <translation>Protokoll löschen?</translation>
    </message>
    <message>
        <source>Really delete log file?</source>
        <translation>Protokoll wirklich löschen?</translation>
    </message>
    <message>
        <source>Log-Files (*.log)</source>
        <translation>Protokolldateien (*.log)</translation>
    </message>
    <message>
        <source>Text-Files (*.txt)</source>
        <translation>Textdateien (*.txt)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Cannot save the log to &quot;%1&quot;: %2</source>
        <translation>Das Protokoll kann nicht in „%1“ gespeichert werden: %2</translation>
    </message>
</context>
<context>
    <name>FormMain</name>
    <message>
        <source>Presets:</source>
        <translation>Voreinstellungen:</translation>
    </message>
    <message>
        <source>more free tools...</source>
        <translation>weitere Gratis-Tools...</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>More Free Tools...</source>
        <translation>Weitere kostenlose Programme...</translation>
    </message>
    <message>
        <source>Download video from YouTube</source>
        <translation>Video von YouTube herunterladen</translation>
    </message>
    <message>
        <source>Convert audio/video (previously downloaded) from file</source>
        <translation>Audio/Video aus einer Datei umwandeln</translation>
    </message>
    <message>
        <source>%s has finished the conversion.</source>
        <translation>%s hat die Umwandlung abgeschlossen.</translation>
    </message>
    <message>
        <source>To convert other files, click &quot;Finish&quot;. Click &quot;Exit&quot; to quit %s.</source>
        <translation>„Fertig“ für weitere Dateien, „Beenden“ schließt %s.</translation>
    </message>
    <message>
        <source>%s has finished the downloading.</source>
        <translation>%s hat das Herunterladen abgeschlossen.</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Fit into:</source>
        <translation>Höchstens:</translation>
    </message>
    <message>
        <source>Every converted file at most this size: the rates are chosen to fit. Type another size if you need one, such as 15 MB (15,000,000 bytes) or 15 MiB.</source>
        <translation>Jede umgewandelte Datei höchstens so groß: Die Datenraten werden passend gewählt. Geben Sie bei Bedarf eine andere Größe ein, etwa 15 MB (15.000.000 Bytes) oder 15 MiB.</translation>
    </message>
    <message>
        <source>Version: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>more tools...</source>
        <translation>weitere Tools...</translation>
    </message>
    <message>
        <source>More Tools...</source>
        <translation>Weitere Programme...</translation>
    </message>
</context>
<context>
    <name>FormShutdown</name>
    <message>
        <source>Shutdown</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Warning!</source>
        <translation>Achtung!</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>FormYouTubeHQ</name>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Hohe YouTube-Qualität bevorzugen</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;Best Available</source>
        <translation>&amp;Beste verfügbare</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>HelpMenu</name>
    <message>
        <source>Help Content</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>How Tos &amp;&amp; Tutorial Videos...</source>
        <translation>Anleitungen &amp;&amp; Lernvideos...</translation>
    </message>
    <message>
        <source>Home Page...</source>
        <translation>Homepage...</translation>
    </message>
    <message>
        <source>More Tools...</source>
        <translation>Weitere Programme...</translation>
    </message>
    <message>
        <source>More Free Tools...</source>
        <translation>Weitere kostenlose Programme...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Nach Aktualisierungen suchen...</translation>
    </message>
    <message>
        <source>Contact Technical Support...</source>
        <translation>Technischen Support kontaktieren...</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source> - Help</source>
        <translation> - Hilfe</translation>
    </message>
    <message>
        <source>The help text was not found at %1. It is installed with the program; the file README.md of the program&apos;s sources is the same text.</source>
        <translation>Der Hilfetext wurde unter %1 nicht gefunden. Er wird mit dem Programm installiert; die Datei README.md in den Quellen des Programms enthält denselben Text.</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Cannot read &quot;%1&quot;; it is left unchanged.</source>
        <translation>„%1“ kann nicht gelesen werden; die Datei bleibt unverändert.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>InputFiles</name>
    <message>
        <source>Duration is not preseted</source>
        <translation>Dauer ist nicht angegeben</translation>
    </message>
    <message>
        <source>%1 Kbps</source>
        <translation>%1 kbit/s</translation>
    </message>
    <message>
        <source>Bit rate is not preseted</source>
        <translation>Bitrate ist nicht angegeben</translation>
    </message>
    <message>
        <source>%1: no audio or video stream found</source>
        <translation>%1: kein Audio- oder Videostrom gefunden</translation>
    </message>
    <message>
        <source>Duration: %1</source>
        <translation>Dauer: %1</translation>
    </message>
    <message>
        <source>Audio Bit rate: %1</source>
        <translation>Audio-Bitrate: %1</translation>
    </message>
    <message>
        <source>Audio Encoder: %1</source>
        <translation>Audio-Codec: %1</translation>
    </message>
    <message>
        <source>Bit rate: %1</source>
        <translation>Bitrate: %1</translation>
    </message>
    <message>
        <source>Dimension: %1 x %2</source>
        <translation>Bildgröße: %1 x %2</translation>
    </message>
    <message>
        <source>File load error: %1</source>
        <translation>Fehler beim Laden der Datei: %1</translation>
    </message>
</context>
<context>
    <name>JobBuilder</name>
    <message>
        <source>Waiting...</source>
        <translation>Wartet...</translation>
    </message>
    <message>
        <source>File has been added to convert list.</source>
        <translation>Die Datei wurde der Umwandlungsliste hinzugefügt.</translation>
    </message>
    <message>
        <source>File load error: %1</source>
        <translation>Fehler beim Laden der Datei: %1</translation>
    </message>
    <message>
        <source>Cannot do convert, error: no free output file name in %1</source>
        <translation>Umwandlung nicht möglich, Fehler: kein freier Name für die Ausgabedatei in %1</translation>
    </message>
    <message>
        <source>Adding file error: %1</source>
        <translation>Fehler beim Hinzufügen der Datei: %1</translation>
    </message>
    <message>
        <source>Cannot do convert, error: %1</source>
        <translation>Umwandlung nicht möglich, Fehler: %1</translation>
    </message>
    <message>
        <source>the file has no audio to convert</source>
        <translation>die Datei hat keinen Ton zum Umwandeln</translation>
    </message>
    <message>
        <source>no free output file name in %1</source>
        <translation>kein freier Name für die Ausgabedatei in %1</translation>
    </message>
</context>
<context>
    <name>LogLine</name>
    <message>
        <source>File (%1): </source>
        <translation>Datei (%1): </translation>
    </message>
</context>
<context>
    <name>MainWizard</name>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Dropped files are not taken while a run is going; drop them again when it has ended.</source>
        <translation>Während ein Durchgang läuft, werden abgelegte Dateien nicht übernommen; legen Sie sie nach dem Ende erneut ab.</translation>
    </message>
    <message>
        <source>None of the dropped items is a media file the program reads.</source>
        <translation>Keines der abgelegten Objekte ist eine Mediendatei, die das Programm lesen kann.</translation>
    </message>
    <message>
        <source>No media player was found to play %1</source>
        <translation>Kein Medienabspieler für %1 gefunden</translation>
    </message>
    <message>
        <source>No media files were found in %1</source>
        <translation>Keine Mediendateien gefunden in %1</translation>
    </message>
</context>
<context>
    <name>MediaCheck</name>
    <message>
        <source>the received file cannot be read back</source>
        <translation>die empfangene Datei kann nicht zurückgelesen werden</translation>
    </message>
    <message>
        <source>the server sent an empty answer</source>
        <translation>der Server sandte eine leere Antwort</translation>
    </message>
    <message>
        <source>the server sent a web page instead of the video</source>
        <translation>der Server sandte eine Webseite statt des Videos</translation>
    </message>
    <message>
        <source>the media libraries are not loaded to check it</source>
        <translation>die Medienbibliotheken sind nicht geladen, um sie zu prüfen</translation>
    </message>
    <message>
        <source>the received file is no video: %1</source>
        <translation>die empfangene Datei ist kein Video: %1</translation>
    </message>
</context>
<context>
    <name>Navigator</name>
    <message>
        <source>Please add the video files you want to convert</source>
        <translation>Bitte fügen Sie die Videodateien hinzu, die Sie umwandeln möchten</translation>
    </message>
    <message>
        <source>Fail to create directory! Please check if output folder have the right format!</source>
        <translation>Der Ordner konnte nicht angelegt werden! Bitte prüfen Sie, ob der Ausgabeordner richtig angegeben ist!</translation>
    </message>
    <message>
        <source>Please Copy &amp; Paste the YouTube video links you want to download.</source>
        <translation>Bitte kopieren Sie die Links der YouTube-Videos, die Sie herunterladen möchten, und fügen Sie sie hier ein.</translation>
    </message>
    <message>
        <source>No file downloaded! Please try again.</source>
        <translation>Keine Datei heruntergeladen! Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Are you sure to cancel and go back?</source>
        <translation>Wirklich abbrechen und zurückgehen?</translation>
    </message>
    <message>
        <source>Are you sure to cancel?</source>
        <translation>Wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Are you sure to quit now?</source>
        <translation>Das Programm jetzt wirklich beenden?</translation>
    </message>
    <message>
        <source>Do you really want to cancel the conversion?</source>
        <translation>Möchten Sie die Umwandlung wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Do you really want to cancel the downloading?</source>
        <translation>Möchten Sie das Herunterladen wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
</context>
<context>
    <name>OpenDialogFilter</name>
    <message>
        <source>All Supported Formats</source>
        <translation>Alle unterstützten Formate</translation>
    </message>
    <message>
        <source>All Video Formats (all types)</source>
        <translation>Alle Videoformate (alle Typen)</translation>
    </message>
    <message>
        <source>All Audio Formats (all types)</source>
        <translation>Alle Audioformate (alle Typen)</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
</context>
<context>
    <name>PageButtons</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Join Now</source>
        <translation>Zusammenfügen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>PageTable</name>
    <message>
        <source>Welcome to %1! What do you want to do?</source>
        <translation>Willkommen bei %1! Was möchten Sie tun?</translation>
    </message>
    <message>
        <source>Select the videos you want to convert. Use &quot;Move Up&quot; and &quot;Move Down&quot; to change the order.</source>
        <translation>Wählen Sie die Videos zum Umwandeln. „Nach oben“ und „Nach unten“ ändern die Reihenfolge.</translation>
    </message>
    <message>
        <source>Select an output mode and specify a path for the output files.</source>
        <translation>Wählen Sie ein Ausgabeformat und einen Ordner für die Ausgabedateien.</translation>
    </message>
    <message>
        <source>Conversion information.</source>
        <translation>Informationen zur Umwandlung.</translation>
    </message>
    <message>
        <source>The conversion is finished.</source>
        <translation>Die Umwandlung ist fertig.</translation>
    </message>
    <message>
        <source>Copy a YouTube link from your browser address bar and Paste here</source>
        <translation>Kopieren Sie einen YouTube-Link aus der Adressleiste des Browsers und fügen Sie ihn hier ein</translation>
    </message>
    <message>
        <source>Downloading information.</source>
        <translation>Informationen zum Herunterladen.</translation>
    </message>
    <message>
        <source>The downloading is finished.</source>
        <translation>Das Herunterladen ist fertig.</translation>
    </message>
</context>
<context>
    <name>PartFile</name>
    <message>
        <source>cannot create a %1 in %2: %3</source>
        <translation>%1 kann in %2 nicht angelegt werden: %3</translation>
    </message>
    <message>
        <source>cannot move %1 to its name: %2</source>
        <translation>%1 kann nicht unter seinen Namen verschoben werden: %2</translation>
    </message>
</context>
<context>
    <name>PngImage</name>
    <message>
        <source>Cannot read the image &quot;%1&quot;: %2</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>unsupported size</source>
        <translation>Größe wird nicht unterstützt</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
</context>
<context>
    <name>ProgramEntry</name>
    <message>
        <source>Really delete log file?</source>
        <translation>Protokoll wirklich löschen?</translation>
    </message>
    <message>
        <source>Delete log?</source>
        <translation>Protokoll löschen?</translation>
    </message>
</context>
<context>
    <name>Quality</name>
    <message>
        <source>Prefer: %1</source>
        <translation>Bevorzugt: %1</translation>
    </message>
</context>
<context>
    <name>RunEndNotice</name>
    <message numerus="yes">
        <source>%n file(s) converted</source>
        <translation>
            <numerusform>%n Datei umgewandelt</numerusform>
            <numerusform>%n Dateien umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n failed</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n abgebrochen</numerusform>
            <numerusform>%n abgebrochen</numerusform>
        </translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Umwandlung fertig</translation>
    </message>
    <message>
        <source>Conversion ended with problems</source>
        <translation>Umwandlung mit Problemen beendet</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) downloaded</source>
        <translation>
            <numerusform>%n Datei heruntergeladen</numerusform>
            <numerusform>%n Dateien heruntergeladen</numerusform>
        </translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Herunterladen fertig</translation>
    </message>
    <message>
        <source>Download ended with problems</source>
        <translation>Herunterladen mit Problemen beendet</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>The settings file &quot;%1&quot; cannot be read (%2). The program starts with its default settings and leaves the file as it is.</source>
        <translation>Die Einstellungsdatei „%1“ kann nicht gelesen werden (%2). Das Programm startet mit seinen Standardeinstellungen und lässt die Datei unverändert.</translation>
    </message>
</context>
<context>
    <name>ShutdownCountdown</name>
    <message>
        <source>Time left: %1</source>
        <translation>Restzeit: %1</translation>
    </message>
    <message>
        <source>If you don&apos;t press cancel now, 
%1
will shut down the computer.</source>
        <translation>Wenn Sie jetzt nicht abbrechen, 
fährt %1
den Computer herunter.</translation>
    </message>
</context>
<context>
    <name>SideLogo</name>
    <message>
        <source>Join.</source>
        <translation>Verbinden.</translation>
    </message>
    <message>
        <source>Convert.</source>
        <translation>Umwandeln.</translation>
    </message>
    <message>
        <source> Download.</source>
        <translation> Laden.</translation>
    </message>
    <message>
        <source>1 format, one wizard</source>
        <translation>1 Format, ein Assistent</translation>
    </message>
    <message>
        <source>%1 formats, one wizard</source>
        <translation>%1 Formate, ein Assistent</translation>
    </message>
</context>
<context>
    <name>SkinImages</name>
    <message>
        <source>Cannot read the image &quot;%1&quot;: %2</source>
        <translation>Das Bild „%1“ kann nicht gelesen werden: %2</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source> Reinstall the program.</source>
        <translation> Installieren Sie das Programm neu.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid skin number (key &quot;Skin&quot; of the edition profile %2).</source>
        <translation>„%1“ ist keine gültige Skin-Nummer (Schlüssel „Skin“ im Editionsprofil %2).</translation>
    </message>
</context>
<context>
    <name>WizardPages</name>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>&amp;Add Video...</source>
        <translation>Hinzu&amp;fügen...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>Lö&amp;schen</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>Le&amp;eren</translation>
    </message>
    <message>
        <source>&amp;Move Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>M&amp;ove Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>Abs&amp;pielen</translation>
    </message>
    <message>
        <source>Output directory:</source>
        <translation>Ausgabeordner:</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>&amp;Simultaneous conversions:</source>
        <translation>Gleichzeitige &amp;Umwandlungen:</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>How many files are converted at the same time. Automatic uses every core of the computer as far as its memory allows.</source>
        <translation>Wie viele Dateien gleichzeitig umgewandelt werden. Automatisch nutzt jeden Prozessorkern, soweit der Arbeitsspeicher reicht.</translation>
    </message>
    <message>
        <source>Convert to:</source>
        <translation>Umwandeln in:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>Aktuelle Datei:</translation>
    </message>
    <message>
        <source>Estimated overall time:</source>
        <translation>Geschätzte Gesamtzeit:</translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Vergangene Zeit:</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Restzeit:</translation>
    </message>
    <message>
        <source>Overall Progress:</source>
        <translation>Gesamtfortschritt:</translation>
    </message>
    <message>
        <source>Post-Progress Options</source>
        <translation>Nach der Umwandlung</translation>
    </message>
    <message>
        <source>&amp;Play a sound when conversion is finished</source>
        <translation>&amp;Ton abspielen, wenn die Umwandlung fertig ist</translation>
    </message>
    <message>
        <source>&amp;Shut down the computer after all tasks are finished</source>
        <translation>&amp;Computer herunterfahren, wenn alle Aufgaben fertig sind</translation>
    </message>
    <message>
        <source>Show a desktop no&amp;tification when finished</source>
        <translation>Desktop-Benachrichtigung &amp;anzeigen, wenn fertig</translation>
    </message>
    <message>
        <source>P&amp;review</source>
        <translation>&amp;Vorschau</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Zusammenfassung</translation>
    </message>
    <message>
        <source>Total files:</source>
        <translation>Dateien gesamt:</translation>
    </message>
    <message>
        <source>Successed:</source>
        <translation>Erfolgreich:</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Cancelled:</source>
        <translation>Abgebrochen:</translation>
    </message>
    <message>
        <source> Input URLs </source>
        <translation> Eingegebene Links </translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>E&amp;infügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Empty</source>
        <translation>Alle lö&amp;schen</translation>
    </message>
    <message>
        <source> Setup </source>
        <translation> Einstellungen </translation>
    </message>
    <message>
        <source> Quality </source>
        <translation> Qualität </translation>
    </message>
    <message>
        <source>Prefer YouTube high quality</source>
        <translation>Hohe YouTube-Qualität bevorzugen</translation>
    </message>
    <message>
        <source>Config...</source>
        <translation>Einstellen...</translation>
    </message>
    <message>
        <source>Update downloader</source>
        <translation>yt-dlp erneuern</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Tempo:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>Convert the downloaded file(s) now! </source>
        <translation>Heruntergeladenes jetzt umwandeln! </translation>
    </message>
</context>
<context>
    <name>WorkFolder</name>
    <message>
        <source>cannot create a folder in %1: %2</source>
        <translation>in %1 kann kein Ordner angelegt werden: %2</translation>
    </message>
</context>
<context>
    <name>YtDlp</name>
    <message>
        <source>no audio</source>
        <translation>kein Ton</translation>
    </message>
    <message>
        <source>audio as offered</source>
        <translation>Ton wie angeboten</translation>
    </message>
    <message>
        <source>yt-dlp would let the program download this link: let the program fetch a current one (&quot;Update downloader&quot; on the download page, or &quot;reelwright-cli --update-downloader&quot;), install it (&quot;sudo apt install yt-dlp&quot;, which is often too old for today&apos;s sites) or name it as YtDlpPath in the section System of system.dat</source>
        <translation>Mit yt-dlp könnte das Programm diesen Link herunterladen: Lassen Sie das Programm ein aktuelles holen („yt-dlp erneuern“ auf der Download-Seite oder „reelwright-cli --update-downloader“), installieren Sie es („sudo apt install yt-dlp“, oft zu alt für heutige Seiten) oder nennen Sie es als YtDlpPath im Abschnitt System der Datei system.dat</translation>
    </message>
    <message>
        <source>size as offered</source>
        <translation>Größe wie angeboten</translation>
    </message>
    <message>
        <source>this site needs a JavaScript runtime beside yt-dlp: install Deno (https://deno.com) or Node.js (&quot;sudo apt install nodejs&quot;)</source>
        <translation>diese Seite braucht neben yt-dlp eine JavaScript-Laufzeit: Installieren Sie Deno (https://deno.com) oder Node.js („sudo apt install nodejs“)</translation>
    </message>
</context>
<context>
    <name>YtDlpKeeper</name>
    <message>
        <source>cannot ask the new yt-dlp for its version: %1</source>
        <translation>das neue yt-dlp kann nicht nach seiner Version gefragt werden: %1</translation>
    </message>
    <message>
        <source>the new yt-dlp cannot be started: %1</source>
        <translation>das neue yt-dlp kann nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>the new yt-dlp did not answer --version</source>
        <translation>das neue yt-dlp antwortete nicht auf --version</translation>
    </message>
    <message>
        <source>the new yt-dlp does not run here (--version: %1)</source>
        <translation>das neue yt-dlp läuft hier nicht (--version: %1)</translation>
    </message>
    <message>
        <source>the release address is no web address: %1</source>
        <translation>die Adresse der Veröffentlichung ist keine Webadresse: %1</translation>
    </message>
    <message>
        <source>the checksum list could not be fetched: %1</source>
        <translation>die Prüfsummenliste konnte nicht geholt werden: %1</translation>
    </message>
    <message>
        <source>the checksum list names no yt-dlp</source>
        <translation>die Prüfsummenliste nennt kein yt-dlp</translation>
    </message>
    <message>
        <source>cannot create %1: %2</source>
        <translation>%1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>cannot create a file in %1: %2</source>
        <translation>in %1 kann keine Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>yt-dlp could not be fetched: %1</source>
        <translation>yt-dlp konnte nicht geholt werden: %1</translation>
    </message>
    <message>
        <source>the new yt-dlp could not be written: %1</source>
        <translation>das neue yt-dlp konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>the fetched yt-dlp does not match its checksum (incomplete or altered)</source>
        <translation>das geholte yt-dlp passt nicht zu seiner Prüfsumme (unvollständig oder verändert)</translation>
    </message>
    <message>
        <source>the new yt-dlp cannot be made executable: %1</source>
        <translation>das neue yt-dlp kann nicht ausführbar gemacht werden: %1</translation>
    </message>
    <message>
        <source>the new yt-dlp cannot be put in place: %1</source>
        <translation>das neue yt-dlp kann nicht an seinen Platz gelegt werden: %1</translation>
    </message>
</context>
</TS>
