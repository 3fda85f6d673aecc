<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Accessibility</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: %2 bytes, %3 %</source>
        <translation>%1: %2 Byte, %3&#xa0;%</translation>
    </message>
    <message>
        <source>%1: no figures yet</source>
        <translation>%1: noch keine Zahlen</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
</context>
<context>
    <name>CopyFiguresSource</name>
    <message>
        <source>There was not enough memory for the figures of a copy.</source>
        <translation>Für die Zahlen einer Kopie reichte der Speicher nicht.</translation>
    </message>
    <message>
        <source>The walk for the figures of a copy failed: %1</source>
        <translation>Der Durchlauf für die Zahlen einer Kopie ist gescheitert: %1</translation>
    </message>
</context>
<context>
    <name>Darkform</name>
    <message>
        <source>Darkness</source>
        <translation>Finsternis</translation>
    </message>
    <message>
        <source>Yes, I am your blueberry</source>
        <translation>Ja, ich bin deine Blaubeere</translation>
    </message>
</context>
<context>
    <name>DetailsLauncher</name>
    <message>
        <source>&amp;Where is the slack at %1?</source>
        <translation>&amp;Wo liegt der Verschnitt bei %1?</translation>
    </message>
</context>
<context>
    <name>DetailsTableModel</name>
    <message>
        <source>(no extension)</source>
        <translation>(ohne Endung)</translation>
    </message>
    <message>
        <source>(1 other type)</source>
        <translation>(1 weiterer Typ)</translation>
    </message>
    <message>
        <source>(%1 other types)</source>
        <translation>(%1 weitere Typen)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>Slack</source>
        <translation>Verschnitt</translation>
    </message>
    <message>
        <source>% of files</source>
        <translation>% der Dateien</translation>
    </message>
    <message>
        <source>% of slack</source>
        <translation>% des Verschnitts</translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <source>No file manager is installed to open folders in.</source>
        <translation>Es ist keine Dateiverwaltung installiert, die Ordner öffnen könnte.</translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 ließ sich nicht starten: %2</translation>
    </message>
</context>
<context>
    <name>FitsOnPage</name>
    <message>
        <source>A %1 volume of that capacity cannot have %2 clusters.</source>
        <translation>Ein %1-Datenträger dieser Größe kann keine Cluster von %2 haben.</translation>
    </message>
    <message>
        <source>No %1 volume can have that capacity.</source>
        <translation>Kein %1-Datenträger kann diese Größe haben.</translation>
    </message>
    <message>
        <source>a new %1 volume with %2 clusters</source>
        <translation>ein neuer %1-Datenträger mit Clustern von %2</translation>
    </message>
    <message>
        <source>The figures of a copy are not there.</source>
        <translation>Die Zahlen einer Kopie liegen nicht vor.</translation>
    </message>
    <message>
        <source>%1: %2 with %3 clusters</source>
        <translation>%1: %2 mit Clustern von %3</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 allocates blocks of %2 bytes, a size the scan has no figures for.</source>
        <translation>%1 belegt Blöcke zu %2 Byte, eine Größe, für die der Scan keine Zahlen hat.</translation>
    </message>
    <message>
        <source>%1: blocks of %2</source>
        <translation>%1: Blöcke zu %2</translation>
    </message>
    <message>
        <source>A &amp;mounted volume:</source>
        <translation>Ein &amp;eingehängter Datenträger:</translation>
    </message>
    <message>
        <source>A &amp;new volume:</source>
        <translation>Ein &amp;neuer Datenträger:</translation>
    </message>
    <message>
        <source>The capacity in bytes, or with K, M, G or T (powers of 1,024)</source>
        <translation>Die Größe in Byte oder mit K, M, G oder T (Potenzen von 1.024)</translation>
    </message>
    <message>
        <source>the default</source>
        <translation>Standardgröße</translation>
    </message>
    <message>
        <source>of</source>
        <translation>mit</translation>
    </message>
    <message>
        <source>with clusters of</source>
        <translation>und Clustern zu</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Space taken:</source>
        <translation>Belegt:</translation>
    </message>
    <message>
        <source>Free:</source>
        <translation>Frei:</translation>
    </message>
    <message>
        <source>Linked files:</source>
        <translation>Verknüpfte Dateien:</translation>
    </message>
    <message>
        <source>Cannot copy:</source>
        <translation>Nicht kopierbar:</translation>
    </message>
    <message>
        <source>Clusters</source>
        <translation>Cluster</translation>
    </message>
    <message>
        <source>Space taken</source>
        <translation>Belegt</translation>
    </message>
    <message>
        <source>Left free</source>
        <translation>Bleibt frei</translation>
    </message>
    <message>
        <source>Cannot be copied</source>
        <translation>Nicht kopierbar</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>A saved scan holds no names of its files, which a copy to FAT or exFAT depends on.</source>
        <translation>Ein gespeicherter Scan enthält keine Dateinamen, von denen eine Kopie auf FAT oder exFAT abhängt.</translation>
    </message>
    <message>
        <source>Reading the names of the volume&apos;s files and folders...</source>
        <translation>Die Namen der Dateien und Ordner des Datenträgers werden gelesen...</translation>
    </message>
    <message>
        <source>Give the capacity in bytes, or with K, M, G or T, as in 32G.</source>
        <translation>Geben Sie die Größe in Byte oder mit K, M, G oder T an, etwa 32G.</translation>
    </message>
    <message>
        <source>No volume is mounted.</source>
        <translation>Kein Datenträger ist eingehängt.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>%1: files %2, folders %3</source>
        <translation>%1: Dateien %2, Ordner %3</translation>
    </message>
    <message>
        <source>%1 for the files; its folders and own structures are not counted</source>
        <translation>%1 für die Dateien; seine Ordner und Verwaltungsstrukturen sind nicht mitgezählt</translation>
    </message>
    <message>
        <source>The files fit, with %1 to spare.</source>
        <translation>Die Dateien passen, %1 bleiben frei.</translation>
    </message>
    <message>
        <source>The files do not fit: short by %1.</source>
        <translation>Die Dateien passen nicht: Es fehlen %1.</translation>
    </message>
    <message>
        <source>counted once, as on the scanned volume</source>
        <translation>einmal gezählt, wie auf dem gescannten Datenträger</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>%1 more names of linked files become copies of their own</source>
        <translation>%1 weitere Namen verknüpfter Dateien werden zu eigenen Kopien</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>nichts</translation>
    </message>
    <message>
        <source>%1 entries, listed on the right</source>
        <translation>%1 Einträge, rechts aufgeführt</translation>
    </message>
    <message>
        <source>default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>best</source>
        <translation>optimal</translation>
    </message>
    <message>
        <source>does not fit</source>
        <translation>passt nicht</translation>
    </message>
</context>
<context>
    <name>HelpBook</name>
    <message>
        <source>The file is not a help file.</source>
        <translation>Die Datei ist keine Hilfedatei.</translation>
    </message>
    <message>
        <source>Line %1: a topic needs a context number of 0 or more.</source>
        <translation>Zeile %1: Ein Thema braucht eine Kontextnummer von 0 oder mehr.</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
</context>
<context>
    <name>MessageDlg</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Ignore</source>
        <translation>&amp;Ignorieren</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>A&amp;lle</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>OnDisk</name>
    <message>
        <source>%1 file</source>
        <translation>%1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>The volume allocates files in units of %1 (%2).</source>
        <translation>Der Datenträger belegt Dateien in Einheiten von %1 (%2).</translation>
    </message>
    <message>
        <source>read from its superblock</source>
        <translation>aus seinem Superblock gelesen</translation>
    </message>
    <message>
        <source>as its root directory shows it</source>
        <translation>wie sein Wurzelverzeichnis es zeigt</translation>
    </message>
    <message>
        <source>its fragment size</source>
        <translation>seine Fragmentgröße</translation>
    </message>
    <message>
        <source>Slack does not apply on this volume: this filesystem %1, so no row is the waste that is real.</source>
        <translation>Verschnitt gibt es auf diesem Datenträger nicht: Dieses Dateisystem %1, also zeigt keine Zeile den wirklichen Verlust.</translation>
    </message>
    <message>
        <source>The extents of the files were not read.</source>
        <translation>Die Extents der Dateien wurden nicht gelesen.</translation>
    </message>
    <message>
        <source>The files really take %1, of which %2 is slack.</source>
        <translation>Die Dateien belegen wirklich %1, davon %2 Verschnitt.</translation>
    </message>
    <message>
        <source>%1 with holes: %2 of them hold nothing on the disk.</source>
        <translation>%1 mit Löchern: %2 davon belegen nichts auf der Platte.</translation>
    </message>
    <message>
        <source>%1 with %2 allocated but never written (preallocated).</source>
        <translation>%1 mit %2 belegt, aber nie geschrieben (vorbelegt).</translation>
    </message>
    <message>
        <source>%1 with %2 allocated past their end.</source>
        <translation>%1 mit %2 über ihr Ende hinaus belegt.</translation>
    </message>
    <message>
        <source>%1 with %2 kept inline in the filesystem&apos;s metadata, in no unit of their own.</source>
        <translation>%1 mit %2 direkt in den Metadaten des Dateisystems, in keiner eigenen Einheit.</translation>
    </message>
    <message>
        <source>%1 sharing %2 of extents with other files, counted once.</source>
        <translation>%1 teilen %2 an Extents mit anderen Dateien, einmal gezählt.</translation>
    </message>
    <message>
        <source>%1 with %2 compressed, whose size on disk is unknown (it takes root to read).</source>
        <translation>%1 mit %2 komprimiert, deren Größe auf der Platte unbekannt ist (sie zu lesen braucht root).</translation>
    </message>
    <message>
        <source>%1 with %2 compressed into %3 on the disk.</source>
        <translation>%1 mit %2, auf der Platte zu %3 komprimiert.</translation>
    </message>
    <message>
        <source>%1 could not be read for their extents and count by their block counts.</source>
        <translation>%1 ließen sich nicht auf ihre Extents lesen und zählen nach ihren Blockzahlen.</translation>
    </message>
</context>
<context>
    <name>SavedScans</name>
    <message>
        <source>%1, scanned %2</source>
        <translation>%1, gescannt am %2</translation>
    </message>
    <message>
        <source>The saved scan &apos;%1&apos; has no row for %2-byte clusters: it was saved with other cluster sizes than the window&apos;s rows.</source>
        <translation>Der gespeicherte Scan &apos;%1&apos; hat keine Zeile für Cluster von %2 Byte: Er wurde mit anderen Clustergrößen gespeichert als den Zeilen des Fensters.</translation>
    </message>
</context>
<context>
    <name>ScanJob</name>
    <message>
        <source>there was not enough memory</source>
        <translation>der Speicher reichte nicht</translation>
    </message>
    <message>
        <source>the walk failed</source>
        <translation>der Durchlauf ist gescheitert</translation>
    </message>
    <message>
        <source>no thread could be started for it</source>
        <translation>dafür ließ sich kein Thread starten</translation>
    </message>
</context>
<context>
    <name>ScanSession</name>
    <message>
        <source>cannot start a thread to find the volume to start on</source>
        <translation>für die Suche nach dem Start-Datenträger lässt sich kein Thread starten</translation>
    </message>
    <message>
        <source>cannot find the volume of %1: %2</source>
        <translation>Datenträger von %1 nicht gefunden: %2</translation>
    </message>
    <message>
        <source>cannot find the volume of %1</source>
        <translation>Datenträger von %1 nicht gefunden</translation>
    </message>
</context>
<context>
    <name>TBitBtn</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>TDetailsForm</name>
    <message>
        <source>&amp;Folders</source>
        <translation>&amp;Ordner</translation>
    </message>
    <message>
        <source>&amp;Types</source>
        <translation>&amp;Typen</translation>
    </message>
    <message>
        <source>Si&amp;zes</source>
        <translation>&amp;Größen</translation>
    </message>
    <message>
        <source>Fits &amp;on</source>
        <translation>Passt au&amp;f</translation>
    </message>
    <message>
        <source>&amp;Save as CSV...</source>
        <translation>Als CSV &amp;speichern...</translation>
    </message>
    <message>
        <source>Write the table on show to a file</source>
        <translation>Die gezeigte Tabelle in eine Datei schreiben</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>By their &amp;whole subtree</source>
        <translation>Nach dem ganzen &amp;Unterbaum</translation>
    </message>
    <message>
        <source>Double-click or Enter opens the folder</source>
        <translation>Doppelklick oder Eingabetaste öffnet den Ordner</translation>
    </message>
    <message>
        <source>%1 files of %2 bytes leave %3 bytes of slack at %4 clusters</source>
        <translation>%1 Dateien mit %2 Byte lassen bei Clustern von %4 %3 Byte Verschnitt</translation>
    </message>
    <message>
        <source> (%1 % of the space they take)</source>
        <translation> (%1&#xa0;% des belegten Platzes)</translation>
    </message>
    <message>
        <source>Slack at %1 — %2</source>
        <translation>Verschnitt bei %1 — %2</translation>
    </message>
    <message>
        <source> (partial)</source>
        <translation> (unvollständig)</translation>
    </message>
    <message>
        <source>The scan was cancelled: these figures cover only the files counted until then.</source>
        <translation>Der Scan wurde abgebrochen: Diese Zahlen umfassen nur die bis dahin gezählten Dateien.</translation>
    </message>
    <message>
        <source>1 folder could not be read; its files are missing.</source>
        <translation>1 Ordner konnte nicht gelesen werden; seine Dateien fehlen.</translation>
    </message>
    <message>
        <source>%1 folders could not be read; their files are missing.</source>
        <translation>%1 Ordner konnten nicht gelesen werden; ihre Dateien fehlen.</translation>
    </message>
    <message>
        <source> (out of date)</source>
        <translation> (veraltet)</translation>
    </message>
    <message>
        <source>Out of date: these figures are those of an earlier scan.</source>
        <translation>Veraltet: Diese Zahlen stammen aus einem früheren Scan.</translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>Als CSV speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Could not save %1: %2</source>
        <translation>%1 konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>&amp;By their own files</source>
        <translation>Nach den eigenen &amp;Dateien</translation>
    </message>
    <message>
        <source>On &amp;disk</source>
        <translation>Auf der &amp;Platte</translation>
    </message>
</context>
<context>
    <name>THelpViewer</name>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&lt;p&gt;The help file %1 has no topic with the context number %2.&lt;/p&gt;&lt;p&gt;Choose a topic from the contents on the left.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Die Hilfedatei %1 hat kein Thema mit der Kontextnummer %2.&lt;/p&gt;&lt;p&gt;Wählen Sie links ein Thema aus dem Inhalt.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Topic not found</source>
        <translation>Thema nicht gefunden</translation>
    </message>
    <message>
        <source>&lt;p&gt;The help file %1 could not be read.&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</source>
        <translation>&lt;p&gt;Die Hilfedatei %1 konnte nicht gelesen werden.&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Help not available</source>
        <translation>Hilfe nicht verfügbar</translation>
    </message>
</context>
<context>
    <name>TMovraForm1</name>
    <message>
        <source>Movra 2.0 for Windows</source>
        <translation>Movra 2.0 für Windows</translation>
    </message>
    <message>
        <source>Drive: </source>
        <translation>Laufwerk: </translation>
    </message>
    <message>
        <source>Capacity:</source>
        <translation>Kapazität:</translation>
    </message>
    <message>
        <source>total capacity of selected volume</source>
        <translation>Gesamtkapazität des gewählten Datenträgers</translation>
    </message>
    <message>
        <source>Cluster Size:</source>
        <translation>Clustergröße:</translation>
    </message>
    <message>
        <source>cluster size for selected volume</source>
        <translation>Clustergröße des gewählten Datenträgers</translation>
    </message>
    <message>
        <source>Total Capacity in Bytes</source>
        <translation>Gesamtkapazität in Byte</translation>
    </message>
    <message>
        <source>Cluster Size in Bytes</source>
        <translation>Clustergröße in Byte</translation>
    </message>
    <message>
        <source>Select Drive to Scan</source>
        <translation>Zu scannendes Laufwerk wählen</translation>
    </message>
    <message>
        <source># Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Total number of files on disk</source>
        <translation>Gesamtzahl der Dateien auf dem Datenträger</translation>
    </message>
    <message>
        <source>Total Disk Usage on Specified Disk (not including &quot;wasted&quot; amount)</source>
        <translation>Belegung des gewählten Datenträgers (ohne den „verschwendeten“ Anteil)</translation>
    </message>
    <message>
        <source>Shows how full the current disk is.
Total gauge length is the total capacity of the disk.
The colored portion is the combined filesize 
(not counting the actual &quot;waste&quot; - that&apos;s given below)|</source>
        <translation>Zeigt, wie voll der aktuelle Datenträger ist.
Die ganze Länge des Balkens ist die Kapazität des Datenträgers.
Der farbige Teil ist die Summe der Dateigrößen 
(ohne den eigentlichen „Verschnitt“ – der steht darunter)|</translation>
    </message>
    <message>
        <source>Additional Wasted Space for Given Cluster and Volume Sizes:</source>
        <translation>Zusätzlich verschwendeter Platz je Cluster- und Datenträgergröße:</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Cluster-</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>größe</translation>
    </message>
    <message>
        <source>Volume Range</source>
        <translation>Datenträgergröße</translation>
    </message>
    <message>
        <source>Amount of waste in bytes and % of current drive</source>
        <translation>Verschnitt in Byte und in % des aktuellen Laufwerks</translation>
    </message>
    <message>
        <source>cluster size of 512 bytes</source>
        <translation>Clustergröße 512 Byte</translation>
    </message>
    <message>
        <source>floppy disks</source>
        <translation>Disketten</translation>
    </message>
    <message>
        <source>floppies use 512 byte clusters</source>
        <translation>Disketten nutzen Cluster von 512 Byte</translation>
    </message>
    <message>
        <source>the current drive</source>
        <translation>das aktuelle Laufwerk</translation>
    </message>
    <message>
        <source>cluster size of 2048 bytes</source>
        <translation>Clustergröße 2.048 Byte</translation>
    </message>
    <message>
        <source>16 MB to</source>
        <translation>16 MB bis</translation>
    </message>
    <message>
        <source>16 megabytes</source>
        <translation>16 Megabyte</translation>
    </message>
    <message>
        <source>127 MB</source>
        <translation>127 MB</translation>
    </message>
    <message>
        <source>127 megabytes</source>
        <translation>127 Megabyte</translation>
    </message>
    <message>
        <source>cluster size of 4096 bytes</source>
        <translation>Clustergröße 4.096 Byte</translation>
    </message>
    <message>
        <source>128 MB to</source>
        <translation>128 MB bis</translation>
    </message>
    <message>
        <source>128 megabytes</source>
        <translation>128 Megabyte</translation>
    </message>
    <message>
        <source>255 MB</source>
        <translation>255 MB</translation>
    </message>
    <message>
        <source>255 megabytes</source>
        <translation>255 Megabyte</translation>
    </message>
    <message>
        <source>cluster size of 8192 bytes</source>
        <translation>Clustergröße 8.192 Byte</translation>
    </message>
    <message>
        <source>256 MB to</source>
        <translation>256 MB bis</translation>
    </message>
    <message>
        <source>256 megabytes</source>
        <translation>256 Megabyte</translation>
    </message>
    <message>
        <source>511 MB</source>
        <translation>511 MB</translation>
    </message>
    <message>
        <source>511 megabytes</source>
        <translation>511 Megabyte</translation>
    </message>
    <message>
        <source>cluster size of 16384 bytes</source>
        <translation>Clustergröße 16.384 Byte</translation>
    </message>
    <message>
        <source>512 MB to</source>
        <translation>512 MB bis</translation>
    </message>
    <message>
        <source>512 megabytes</source>
        <translation>512 Megabyte</translation>
    </message>
    <message>
        <source>1023 MB</source>
        <translation>1023 MB</translation>
    </message>
    <message>
        <source>just under 1 gigabyte</source>
        <translation>knapp 1 Gigabyte</translation>
    </message>
    <message>
        <source>cluster size of 32768 bytes</source>
        <translation>Clustergröße 32.768 Byte</translation>
    </message>
    <message>
        <source>1 GB to</source>
        <translation>1 GB bis</translation>
    </message>
    <message>
        <source>1 gigabyte</source>
        <translation>1 Gigabyte</translation>
    </message>
    <message>
        <source>2047 MB</source>
        <translation>2047 MB</translation>
    </message>
    <message>
        <source>just under 2 gigabytes</source>
        <translation>knapp 2 Gigabyte</translation>
    </message>
    <message>
        <source>cluster size of 65536 bytes</source>
        <translation>Clustergröße 65.536 Byte</translation>
    </message>
    <message>
        <source>2 GB to</source>
        <translation>2 GB bis</translation>
    </message>
    <message>
        <source>2 gigabytes</source>
        <translation>2 Gigabyte</translation>
    </message>
    <message>
        <source>4095 MB</source>
        <translation>4095 MB</translation>
    </message>
    <message>
        <source>just under 4 gigabytes</source>
        <translation>knapp 4 Gigabyte</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>BEREIT</translation>
    </message>
    <message>
        <source>Isis, Moon Goddess|Isis, Moon Goddess</source>
        <translation>Isis, Mondgöttin|Isis, Mondgöttin</translation>
    </message>
    <message>
        <source>Movra for</source>
        <translation>Movra für</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>by</source>
        <translation>von</translation>
    </message>
    <message>
        <source>Designer Info</source>
        <translation>Über den Autor</translation>
    </message>
    <message>
        <source>How to contact me or..
to send $5 if this program&apos;s saved you
hundreds of megabytes.|</source>
        <translation>Wie Sie mich erreichen oder ...
mir 5 $ schicken, wenn Ihnen dieses Programm
Hunderte Megabyte gespart hat.|</translation>
    </message>
    <message>
        <source>&amp;Scan Drive</source>
        <translation>Laufwerk &amp;scannen</translation>
    </message>
    <message>
        <source>Start scanning selected volume</source>
        <translation>Scan des gewählten Datenträgers starten</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Click to Exit </source>
        <translation>Zum Beenden klicken</translation>
    </message>
    <message>
        <source>amount of wasted space relative to this drive&apos;s capacity</source>
        <translation>verschwendeter Platz im Verhältnis zur Kapazität dieses Laufwerks</translation>
    </message>
    <message>
        <source>This is the currently scanned volume<byte value="xd"/>
This RED line of wasted space + BLUE line above = <byte value="xd"/>
Total bytes used</source>
        <translation>Dies ist der gerade gescannte Datenträger<byte value="xd"/>
Diese ROTE Linie des verschwendeten Platzes + BLAUE Linie darüber = <byte value="xd"/>
belegte Byte insgesamt</translation>
    </message>
    <message>
        <source>at this cluster size, over HALF of this volume would be wasted!</source>
        <translation>bei dieser Clustergröße wäre über die HÄLFTE dieses Datenträgers verschwendet!</translation>
    </message>
    <message>
        <source>how much you would waste at this cluster size</source>
        <translation>wie viel Sie bei dieser Clustergröße verschwenden würden</translation>
    </message>
    <message>
        <source>This is useful and worth $5! Click on Designer Info below...</source>
        <translation>Das ist nützlich und 5 $ wert! Klicken Sie unten auf „Über den Autor“...</translation>
    </message>
    <message>
        <source>The volume at %1 is no longer mounted.</source>
        <translation>Der Datenträger unter %1 ist nicht mehr eingehängt.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; lies on %2, which holds no files of a disk</source>
        <translation>&apos;%1&apos; liegt auf %2, das keine Dateien eines Datenträgers enthält</translation>
    </message>
    <message>
        <source>Unable to add Zingbats font to system<byte value="xd"/>
(%1)</source>
        <translation>Die Schrift Zingbats konnte dem System nicht hinzugefügt werden<byte value="xd"/>
(%1)</translation>
    </message>
    <message>
        <source>Disk is empty</source>
        <translation>Der Datenträger ist leer</translation>
    </message>
    <message>
        <source>SCANNING</source>
        <translation>SCAN LÄUFT</translation>
    </message>
    <message>
        <source>ABORTED</source>
        <translation>ABGEBROCHEN</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <source>The scan stopped early: %1. The figures cover the files counted until then.</source>
        <translation>Der Scan endete vorzeitig: %1. Die Zahlen umfassen die bis dahin gezählten Dateien.</translation>
    </message>
    <message>
        <source>1 folder could not be read</source>
        <translation>1 Ordner konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 folders could not be read</source>
        <translation>%1 Ordner konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>&amp;Open scan...</source>
        <translation>Scan ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>&amp;Save scan...</source>
        <translation>Scan &amp;speichern...</translation>
    </message>
    <message>
        <source>Save scan</source>
        <translation>Scan speichern</translation>
    </message>
    <message>
        <source>Saved scans (*.json);;All files (*)</source>
        <translation>Gespeicherte Scans (*.json);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Open scan</source>
        <translation>Scan öffnen</translation>
    </message>
    <message>
        <source>There is no scan to save: scan a drive first.</source>
        <translation>Es gibt keinen Scan zum Speichern: Scannen Sie zuerst ein Laufwerk.</translation>
    </message>
    <message>
        <source>unknown date</source>
        <translation>unbekanntes Datum</translation>
    </message>
    <message>
        <source>%1 merged scans</source>
        <translation>%1 zusammengeführte Scans</translation>
    </message>
    <message>
        <source> (cut short)</source>
        <translation> (unvollständig)</translation>
    </message>
    <message>
        <source> — %1, scanned %2%3</source>
        <translation> — %1, gescannt am %2%3</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>Saved scan of %1, %2%3</source>
        <translation>Gespeicherter Scan von %1, %2%3</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>SAVED</source>
        <translation>GESPEICHERT</translation>
    </message>
    <message>
        <source>Drive:</source>
        <translation>Laufwerk:</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>red marker</source>
        <translation>rote Markierung</translation>
    </message>
    <message>
        <source>Total disk usage</source>
        <translation>Belegung des Datenträgers</translation>
    </message>
    <message>
        <source>%1  [folder]</source>
        <translation>%1  [Ordner]</translation>
    </message>
    <message>
        <source>%1  (not in the mount table)</source>
        <translation>%1  (nicht in der Einhängetabelle)</translation>
    </message>
    <message>
        <source>This scan stopped early (%1) and kept no details of its rows.</source>
        <translation>Dieser Scan endete vorzeitig (%1) und hat keine Einzelheiten seiner Zeilen behalten.</translation>
    </message>
    <message>
        <source>%1  [saved scan, %2]</source>
        <translation>%1  [gespeicherter Scan, %2]</translation>
    </message>
</context>
<context>
    <name>TWinEnv</name>
    <message>
        <source>DC not released</source>
        <translation>DC nicht freigegeben</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Shows how much of a volume&apos;s space its files lose to cluster slack.</source>
        <translation>Zeigt, wie viel vom Platz eines Datenträgers seine Dateien durch Clusterverschnitt verlieren.</translation>
    </message>
    <message>
        <source>Walk the volume on N threads (1: one thread, in directory order; default: one per core).</source>
        <translation>Den Datenträger mit N Threads durchlaufen (1: ein Thread, in Verzeichnisreihenfolge; Standard: einer je Kern).</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>[PATH]</source>
        <translation>[PATH]</translation>
    </message>
    <message>
        <source>movra: cannot open a display (%1 does not answer); movra-scan scans without one</source>
        <translation>movra: keine Anzeige zu öffnen (%1 antwortet nicht); movra-scan scannt ohne Anzeige</translation>
    </message>
    <message>
        <source>Try &apos;movra --help&apos;.</source>
        <translation>Weitere Informationen mit &apos;movra --help&apos;.</translation>
    </message>
    <message>
        <source>--jobs takes a number from 1 to 1024</source>
        <translation>--jobs braucht eine Zahl von 1 bis 1024</translation>
    </message>
    <message>
        <source>one PATH at most</source>
        <translation>höchstens ein PATH</translation>
    </message>
    <message>
        <source>movra: cannot open a display (DISPLAY is not set); movra-scan scans without one</source>
        <translation>movra: keine Anzeige zu öffnen (DISPLAY ist nicht gesetzt); movra-scan scannt ohne Anzeige</translation>
    </message>
    <message>
        <source>Scan the folder PATH by itself, or the volume whose root it is (default: the volume of the current directory).</source>
        <translation>Den Ordner PATH für sich scannen, oder den Datenträger, dessen Wurzel er ist (Standard: der Datenträger des aktuellen Verzeichnisses).</translation>
    </message>
    <message>
        <source>cannot write the answer: %1</source>
        <translation>die Antwort kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>cannot start a thread to draw the window</source>
        <translation>kein Thread zum Zeichnen des Fensters startbar</translation>
    </message>
</context>
</TS>
