<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>Accessibility</name>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1: %2 bytes, %3 %</source>
        <translation>%1&#xa0;: %2 octets, %3&#xa0;%</translation>
    </message>
    <message>
        <source>%1: no figures yet</source>
        <translation>%1&#xa0;: pas encore de chiffres</translation>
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
        <translation>La mémoire n’a pas suffi pour les chiffres d’une copie.</translation>
    </message>
    <message>
        <source>The walk for the figures of a copy failed: %1</source>
        <translation>Le parcours pour les chiffres d’une copie a échoué&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>Darkform</name>
    <message>
        <source>Darkness</source>
        <translation>Ténèbres</translation>
    </message>
    <message>
        <source>Yes, I am your blueberry</source>
        <translation>Oui, je suis ta myrtille</translation>
    </message>
</context>
<context>
    <name>DetailsLauncher</name>
    <message>
        <source>&amp;Where is the slack at %1?</source>
        <translation>Où est l’espace &amp;perdu à %1&#xa0;?</translation>
    </message>
</context>
<context>
    <name>DetailsTableModel</name>
    <message>
        <source>(no extension)</source>
        <translation>(sans extension)</translation>
    </message>
    <message>
        <source>(1 other type)</source>
        <translation>(1 autre type)</translation>
    </message>
    <message>
        <source>(%1 other types)</source>
        <translation>(%1 autres types)</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Taille de fichier</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>Octets</translation>
    </message>
    <message>
        <source>Slack</source>
        <translation>Perte</translation>
    </message>
    <message>
        <source>% of files</source>
        <translation>% des fichiers</translation>
    </message>
    <message>
        <source>% of slack</source>
        <translation>% de la perte</translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <source>No file manager is installed to open folders in.</source>
        <translation>Aucun gestionnaire de fichiers n’est installé pour ouvrir les dossiers.</translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 n’a pas pu être lancé&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>FitsOnPage</name>
    <message>
        <source>A %1 volume of that capacity cannot have %2 clusters.</source>
        <translation>Un volume %1 de cette capacité ne peut pas avoir de clusters de %2.</translation>
    </message>
    <message>
        <source>No %1 volume can have that capacity.</source>
        <translation>Aucun volume %1 ne peut avoir cette capacité.</translation>
    </message>
    <message>
        <source>a new %1 volume with %2 clusters</source>
        <translation>un nouveau volume %1 avec des clusters de %2</translation>
    </message>
    <message>
        <source>The figures of a copy are not there.</source>
        <translation>Les chiffres d’une copie manquent.</translation>
    </message>
    <message>
        <source>%1: %2 with %3 clusters</source>
        <translation>%1&#xa0;: %2 avec des clusters de %3</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 ne peut pas être lu.</translation>
    </message>
    <message>
        <source>%1 allocates blocks of %2 bytes, a size the scan has no figures for.</source>
        <translation>%1 alloue des blocs de %2 octets, une taille pour laquelle l’analyse n’a pas de chiffres.</translation>
    </message>
    <message>
        <source>%1: blocks of %2</source>
        <translation>%1&#xa0;: blocs de %2</translation>
    </message>
    <message>
        <source>A &amp;mounted volume:</source>
        <translation>Un volume &amp;monté&#xa0;:</translation>
    </message>
    <message>
        <source>A &amp;new volume:</source>
        <translation>Un &amp;nouveau volume&#xa0;:</translation>
    </message>
    <message>
        <source>The capacity in bytes, or with K, M, G or T (powers of 1,024)</source>
        <translation>La capacité en octets, ou avec K, M, G ou T (puissances de 1&#x202f;024)</translation>
    </message>
    <message>
        <source>the default</source>
        <translation>taille par défaut</translation>
    </message>
    <message>
        <source>of</source>
        <translation>de</translation>
    </message>
    <message>
        <source>with clusters of</source>
        <translation>avec des clusters de</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>Cible&#xa0;:</translation>
    </message>
    <message>
        <source>Space taken:</source>
        <translation>Espace occupé&#xa0;:</translation>
    </message>
    <message>
        <source>Free:</source>
        <translation>Libre&#xa0;:</translation>
    </message>
    <message>
        <source>Linked files:</source>
        <translation>Fichiers liés&#xa0;:</translation>
    </message>
    <message>
        <source>Cannot copy:</source>
        <translation>Non copiable&#xa0;:</translation>
    </message>
    <message>
        <source>Clusters</source>
        <translation>Clusters</translation>
    </message>
    <message>
        <source>Space taken</source>
        <translation>Espace occupé</translation>
    </message>
    <message>
        <source>Left free</source>
        <translation>Reste libre</translation>
    </message>
    <message>
        <source>Cannot be copied</source>
        <translation>Non copiable</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Raison</translation>
    </message>
    <message>
        <source>A saved scan holds no names of its files, which a copy to FAT or exFAT depends on.</source>
        <translation>Une analyse enregistrée ne contient pas les noms de ses fichiers, dont dépend une copie vers FAT ou exFAT.</translation>
    </message>
    <message>
        <source>Reading the names of the volume&apos;s files and folders...</source>
        <translation>Lecture des noms des fichiers et dossiers du volume...</translation>
    </message>
    <message>
        <source>Give the capacity in bytes, or with K, M, G or T, as in 32G.</source>
        <translation>Indiquez la capacité en octets, ou avec K, M, G ou T, par exemple 32G.</translation>
    </message>
    <message>
        <source>No volume is mounted.</source>
        <translation>Aucun volume n’est monté.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>%1: files %2, folders %3</source>
        <translation>%1&#xa0;: fichiers %2, dossiers %3</translation>
    </message>
    <message>
        <source>%1 for the files; its folders and own structures are not counted</source>
        <translation>%1 pour les fichiers&#xa0;; ses dossiers et ses propres structures ne sont pas comptés</translation>
    </message>
    <message>
        <source>The files fit, with %1 to spare.</source>
        <translation>Les fichiers tiennent, avec %1 de marge.</translation>
    </message>
    <message>
        <source>The files do not fit: short by %1.</source>
        <translation>Les fichiers ne tiennent pas&#xa0;: il manque %1.</translation>
    </message>
    <message>
        <source>counted once, as on the scanned volume</source>
        <translation>comptés une fois, comme sur le volume analysé</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>%1 more names of linked files become copies of their own</source>
        <translation>%1 noms de fichiers liés de plus deviennent des copies à part entière</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>rien</translation>
    </message>
    <message>
        <source>%1 entries, listed on the right</source>
        <translation>%1 entrées, listées à droite</translation>
    </message>
    <message>
        <source>default</source>
        <translation>par défaut</translation>
    </message>
    <message>
        <source>best</source>
        <translation>meilleur</translation>
    </message>
    <message>
        <source>does not fit</source>
        <translation>ne tient pas</translation>
    </message>
</context>
<context>
    <name>HelpBook</name>
    <message>
        <source>The file is not a help file.</source>
        <translation>Le fichier n’est pas un fichier d’aide.</translation>
    </message>
    <message>
        <source>Line %1: a topic needs a context number of 0 or more.</source>
        <translation>Ligne %1&#xa0;: une rubrique demande un numéro de contexte de 0 ou plus.</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Ligne %1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>MessageDlg</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Oui</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Abandonner</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Réessayer</translation>
    </message>
    <message>
        <source>&amp;Ignore</source>
        <translation>&amp;Ignorer</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>&amp;Tous</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ai&amp;de</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmation</translation>
    </message>
</context>
<context>
    <name>OnDisk</name>
    <message>
        <source>%1 file</source>
        <translation>%1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>The volume allocates files in units of %1 (%2).</source>
        <translation>Le volume alloue les fichiers par unités de %1 (%2).</translation>
    </message>
    <message>
        <source>read from its superblock</source>
        <translation>lu dans son superbloc</translation>
    </message>
    <message>
        <source>as its root directory shows it</source>
        <translation>tel que le montre son répertoire racine</translation>
    </message>
    <message>
        <source>its fragment size</source>
        <translation>sa taille de fragment</translation>
    </message>
    <message>
        <source>Slack does not apply on this volume: this filesystem %1, so no row is the waste that is real.</source>
        <translation>La perte en fin de cluster ne s’applique pas à ce volume&#xa0;: ce système de fichiers %1, donc aucune ligne n’est la perte réelle.</translation>
    </message>
    <message>
        <source>The extents of the files were not read.</source>
        <translation>Les extents des fichiers n’ont pas été lus.</translation>
    </message>
    <message>
        <source>The files really take %1, of which %2 is slack.</source>
        <translation>Les fichiers occupent réellement %1, dont %2 de perte.</translation>
    </message>
    <message>
        <source>%1 with holes: %2 of them hold nothing on the disk.</source>
        <translation>%1 à trous&#xa0;: %2 de leur taille n’occupent rien sur le disque.</translation>
    </message>
    <message>
        <source>%1 with %2 allocated but never written (preallocated).</source>
        <translation>%1 avec %2 alloués mais jamais écrits (préalloués).</translation>
    </message>
    <message>
        <source>%1 with %2 allocated past their end.</source>
        <translation>%1 avec %2 alloués au-delà de leur fin.</translation>
    </message>
    <message>
        <source>%1 with %2 kept inline in the filesystem&apos;s metadata, in no unit of their own.</source>
        <translation>%1 avec %2 gardés en ligne dans les métadonnées du système de fichiers, dans aucune unité à eux.</translation>
    </message>
    <message>
        <source>%1 sharing %2 of extents with other files, counted once.</source>
        <translation>%1 partagent %2 d’extents avec d’autres fichiers, comptés une fois.</translation>
    </message>
    <message>
        <source>%1 with %2 compressed, whose size on disk is unknown (it takes root to read).</source>
        <translation>%1 avec %2 compressés, dont la taille sur le disque est inconnue (la lire demande root).</translation>
    </message>
    <message>
        <source>%1 with %2 compressed into %3 on the disk.</source>
        <translation>%1 avec %2 compressés en %3 sur le disque.</translation>
    </message>
    <message>
        <source>%1 could not be read for their extents and count by their block counts.</source>
        <translation>%1 n’ont pas pu être lus pour leurs extents et comptent selon leur nombre de blocs.</translation>
    </message>
</context>
<context>
    <name>SavedScans</name>
    <message>
        <source>%1, scanned %2</source>
        <translation>%1, analysé le %2</translation>
    </message>
    <message>
        <source>The saved scan &apos;%1&apos; has no row for %2-byte clusters: it was saved with other cluster sizes than the window&apos;s rows.</source>
        <translation>L’analyse enregistrée «&#xa0;%1&#xa0;» n’a pas de ligne pour des clusters de %2 octets&#xa0;: elle a été enregistrée avec d’autres tailles de cluster que celles des lignes de la fenêtre.</translation>
    </message>
</context>
<context>
    <name>ScanJob</name>
    <message>
        <source>there was not enough memory</source>
        <translation>la mémoire n’a pas suffi</translation>
    </message>
    <message>
        <source>the walk failed</source>
        <translation>le parcours a échoué</translation>
    </message>
    <message>
        <source>no thread could be started for it</source>
        <translation>aucun thread n’a pu être lancé pour elle</translation>
    </message>
</context>
<context>
    <name>ScanSession</name>
    <message>
        <source>cannot start a thread to find the volume to start on</source>
        <translation>impossible de lancer un thread pour trouver le volume de départ</translation>
    </message>
    <message>
        <source>cannot find the volume of %1: %2</source>
        <translation>impossible de trouver le volume de %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>cannot find the volume of %1</source>
        <translation>impossible de trouver le volume de %1</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ai&amp;de</translation>
    </message>
</context>
<context>
    <name>TDetailsForm</name>
    <message>
        <source>&amp;Folders</source>
        <translation>D&amp;ossiers</translation>
    </message>
    <message>
        <source>&amp;Types</source>
        <translation>&amp;Types</translation>
    </message>
    <message>
        <source>Si&amp;zes</source>
        <translation>Tai&amp;lles</translation>
    </message>
    <message>
        <source>Fits &amp;on</source>
        <translation>Tient &amp;sur</translation>
    </message>
    <message>
        <source>&amp;Save as CSV...</source>
        <translation>&amp;Enregistrer en CSV...</translation>
    </message>
    <message>
        <source>Write the table on show to a file</source>
        <translation>Écrire le tableau affiché dans un fichier</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>By their &amp;whole subtree</source>
        <translation>Par leur sous-arbre &amp;complet</translation>
    </message>
    <message>
        <source>Double-click or Enter opens the folder</source>
        <translation>Un double-clic ou Entrée ouvre le dossier</translation>
    </message>
    <message>
        <source>%1 files of %2 bytes leave %3 bytes of slack at %4 clusters</source>
        <translation>%1 fichiers de %2 octets laissent %3 octets perdus avec des clusters de %4</translation>
    </message>
    <message>
        <source> (%1 % of the space they take)</source>
        <translation> (%1&#xa0;% de l’espace qu’ils occupent)</translation>
    </message>
    <message>
        <source>Slack at %1 — %2</source>
        <translation>Perte à %1 — %2</translation>
    </message>
    <message>
        <source> (partial)</source>
        <translation> (partiel)</translation>
    </message>
    <message>
        <source>The scan was cancelled: these figures cover only the files counted until then.</source>
        <translation>L’analyse a été annulée&#xa0;: ces chiffres ne couvrent que les fichiers comptés jusque-là.</translation>
    </message>
    <message>
        <source>1 folder could not be read; its files are missing.</source>
        <translation>1 dossier n’a pas pu être lu&#xa0;; ses fichiers manquent.</translation>
    </message>
    <message>
        <source>%1 folders could not be read; their files are missing.</source>
        <translation>%1 dossiers n’ont pas pu être lus&#xa0;; leurs fichiers manquent.</translation>
    </message>
    <message>
        <source> (out of date)</source>
        <translation> (périmé)</translation>
    </message>
    <message>
        <source>Out of date: these figures are those of an earlier scan.</source>
        <translation>Périmé&#xa0;: ces chiffres sont ceux d’une analyse antérieure.</translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>Enregistrer en CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>Could not save %1: %2</source>
        <translation>Impossible d’enregistrer %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>&amp;By their own files</source>
        <translation>Par leurs &amp;propres fichiers</translation>
    </message>
    <message>
        <source>On &amp;disk</source>
        <translation>Sur le dis&amp;que</translation>
    </message>
</context>
<context>
    <name>THelpViewer</name>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommaire</translation>
    </message>
    <message>
        <source>&lt;p&gt;The help file %1 has no topic with the context number %2.&lt;/p&gt;&lt;p&gt;Choose a topic from the contents on the left.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Le fichier d’aide %1 n’a pas de rubrique avec le numéro de contexte %2.&lt;/p&gt;&lt;p&gt;Choisissez une rubrique dans le sommaire à gauche.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Topic not found</source>
        <translation>Rubrique introuvable</translation>
    </message>
    <message>
        <source>&lt;p&gt;The help file %1 could not be read.&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</source>
        <translation>&lt;p&gt;Le fichier d’aide %1 n’a pas pu être lu.&lt;/p&gt;&lt;p&gt;%2&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Help not available</source>
        <translation>Aide indisponible</translation>
    </message>
</context>
<context>
    <name>TMovraForm1</name>
    <message>
        <source>Movra 2.0 for Windows</source>
        <translation>Movra 2.0 pour Windows</translation>
    </message>
    <message>
        <source>Drive: </source>
        <translation>Lecteur&#xa0;: </translation>
    </message>
    <message>
        <source>Capacity:</source>
        <translation>Capacité&#xa0;:</translation>
    </message>
    <message>
        <source>total capacity of selected volume</source>
        <translation>capacité totale du volume choisi</translation>
    </message>
    <message>
        <source>Cluster Size:</source>
        <translation>Taille de cluster&#xa0;:</translation>
    </message>
    <message>
        <source>cluster size for selected volume</source>
        <translation>taille de cluster du volume choisi</translation>
    </message>
    <message>
        <source>Total Capacity in Bytes</source>
        <translation>Capacité totale en octets</translation>
    </message>
    <message>
        <source>Cluster Size in Bytes</source>
        <translation>Taille de cluster en octets</translation>
    </message>
    <message>
        <source>Select Drive to Scan</source>
        <translation>Choisir le lecteur à analyser</translation>
    </message>
    <message>
        <source># Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Total number of files on disk</source>
        <translation>Nombre total de fichiers sur le disque</translation>
    </message>
    <message>
        <source>Total Disk Usage on Specified Disk (not including &quot;wasted&quot; amount)</source>
        <translation>Occupation totale du disque choisi (sans la part «&#xa0;perdue&#xa0;»)</translation>
    </message>
    <message>
        <source>Shows how full the current disk is.
Total gauge length is the total capacity of the disk.
The colored portion is the combined filesize 
(not counting the actual &quot;waste&quot; - that&apos;s given below)|</source>
        <translation>Montre à quel point le disque actuel est plein.
La longueur totale de la jauge est la capacité totale du disque.
La partie colorée est la taille cumulée des fichiers 
(sans la «&#xa0;perte&#xa0;» elle-même – elle est donnée plus bas)|</translation>
    </message>
    <message>
        <source>Additional Wasted Space for Given Cluster and Volume Sizes:</source>
        <translation>Espace perdu en plus selon la taille de cluster et de volume&#xa0;:</translation>
    </message>
    <message>
        <source>Cluster</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>cluster</translation>
    </message>
    <message>
        <source>Volume Range</source>
        <translation>Taille de volume</translation>
    </message>
    <message>
        <source>Amount of waste in bytes and % of current drive</source>
        <translation>Perte en octets et en % du lecteur actuel</translation>
    </message>
    <message>
        <source>cluster size of 512 bytes</source>
        <translation>taille de cluster de 512 octets</translation>
    </message>
    <message>
        <source>floppy disks</source>
        <translation>disquettes</translation>
    </message>
    <message>
        <source>floppies use 512 byte clusters</source>
        <translation>les disquettes utilisent des clusters de 512 octets</translation>
    </message>
    <message>
        <source>the current drive</source>
        <translation>le lecteur actuel</translation>
    </message>
    <message>
        <source>cluster size of 2048 bytes</source>
        <translation>taille de cluster de 2&#x202f;048 octets</translation>
    </message>
    <message>
        <source>16 MB to</source>
        <translation>16 Mo à</translation>
    </message>
    <message>
        <source>16 megabytes</source>
        <translation>16 mégaoctets</translation>
    </message>
    <message>
        <source>127 MB</source>
        <translation>127 Mo</translation>
    </message>
    <message>
        <source>127 megabytes</source>
        <translation>127 mégaoctets</translation>
    </message>
    <message>
        <source>cluster size of 4096 bytes</source>
        <translation>taille de cluster de 4&#x202f;096 octets</translation>
    </message>
    <message>
        <source>128 MB to</source>
        <translation>128 Mo à</translation>
    </message>
    <message>
        <source>128 megabytes</source>
        <translation>128 mégaoctets</translation>
    </message>
    <message>
        <source>255 MB</source>
        <translation>255 Mo</translation>
    </message>
    <message>
        <source>255 megabytes</source>
        <translation>255 mégaoctets</translation>
    </message>
    <message>
        <source>cluster size of 8192 bytes</source>
        <translation>taille de cluster de 8&#x202f;192 octets</translation>
    </message>
    <message>
        <source>256 MB to</source>
        <translation>256 Mo à</translation>
    </message>
    <message>
        <source>256 megabytes</source>
        <translation>256 mégaoctets</translation>
    </message>
    <message>
        <source>511 MB</source>
        <translation>511 Mo</translation>
    </message>
    <message>
        <source>511 megabytes</source>
        <translation>511 mégaoctets</translation>
    </message>
    <message>
        <source>cluster size of 16384 bytes</source>
        <translation>taille de cluster de 16&#x202f;384 octets</translation>
    </message>
    <message>
        <source>512 MB to</source>
        <translation>512 Mo à</translation>
    </message>
    <message>
        <source>512 megabytes</source>
        <translation>512 mégaoctets</translation>
    </message>
    <message>
        <source>1023 MB</source>
        <translation>1023 Mo</translation>
    </message>
    <message>
        <source>just under 1 gigabyte</source>
        <translation>un peu moins de 1 gigaoctet</translation>
    </message>
    <message>
        <source>cluster size of 32768 bytes</source>
        <translation>taille de cluster de 32&#x202f;768 octets</translation>
    </message>
    <message>
        <source>1 GB to</source>
        <translation>1 Go à</translation>
    </message>
    <message>
        <source>1 gigabyte</source>
        <translation>1 gigaoctet</translation>
    </message>
    <message>
        <source>2047 MB</source>
        <translation>2047 Mo</translation>
    </message>
    <message>
        <source>just under 2 gigabytes</source>
        <translation>un peu moins de 2 gigaoctets</translation>
    </message>
    <message>
        <source>cluster size of 65536 bytes</source>
        <translation>taille de cluster de 65&#x202f;536 octets</translation>
    </message>
    <message>
        <source>2 GB to</source>
        <translation>2 Go à</translation>
    </message>
    <message>
        <source>2 gigabytes</source>
        <translation>2 gigaoctets</translation>
    </message>
    <message>
        <source>4095 MB</source>
        <translation>4095 Mo</translation>
    </message>
    <message>
        <source>just under 4 gigabytes</source>
        <translation>un peu moins de 4 gigaoctets</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>PRÊT</translation>
    </message>
    <message>
        <source>Isis, Moon Goddess|Isis, Moon Goddess</source>
        <translation>Isis, déesse de la Lune|Isis, déesse de la Lune</translation>
    </message>
    <message>
        <source>Movra for</source>
        <translation>Movra pour</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>by</source>
        <translation>par</translation>
    </message>
    <message>
        <source>Designer Info</source>
        <translation>Infos sur l’auteur</translation>
    </message>
    <message>
        <source>How to contact me or..
to send $5 if this program&apos;s saved you
hundreds of megabytes.|</source>
        <translation>Comment me joindre, ou...
m’envoyer 5&#xa0;$ si ce programme vous a fait gagner
des centaines de mégaoctets.|</translation>
    </message>
    <message>
        <source>&amp;Scan Drive</source>
        <translation>&amp;Analyser le lecteur</translation>
    </message>
    <message>
        <source>Start scanning selected volume</source>
        <translation>Lancer l’analyse du volume choisi</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;nnuler</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Click to Exit </source>
        <translation>Cliquer pour quitter</translation>
    </message>
    <message>
        <source>amount of wasted space relative to this drive&apos;s capacity</source>
        <translation>espace perdu par rapport à la capacité de ce lecteur</translation>
    </message>
    <message>
        <source>This is the currently scanned volume<byte value="xd"/>
This RED line of wasted space + BLUE line above = <byte value="xd"/>
Total bytes used</source>
        <translation>Ceci est le volume analysé<byte value="xd"/>
Cette ligne ROUGE d’espace perdu + la ligne BLEUE au-dessus = <byte value="xd"/>
total des octets utilisés</translation>
    </message>
    <message>
        <source>at this cluster size, over HALF of this volume would be wasted!</source>
        <translation>avec cette taille de cluster, plus de la MOITIÉ de ce volume serait perdue&#xa0;!</translation>
    </message>
    <message>
        <source>how much you would waste at this cluster size</source>
        <translation>ce que vous perdriez avec cette taille de cluster</translation>
    </message>
    <message>
        <source>This is useful and worth $5! Click on Designer Info below...</source>
        <translation>C’est utile et ça vaut bien 5&#xa0;$&#xa0;! Cliquez sur «&#xa0;Infos sur l’auteur&#xa0;» ci-dessous...</translation>
    </message>
    <message>
        <source>The volume at %1 is no longer mounted.</source>
        <translation>Le volume sur %1 n’est plus monté.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; lies on %2, which holds no files of a disk</source>
        <translation>«&#xa0;%1&#xa0;» se trouve sur %2, qui ne contient aucun fichier d’un disque</translation>
    </message>
    <message>
        <source>Unable to add Zingbats font to system<byte value="xd"/>
(%1)</source>
        <translation>Impossible d’ajouter la police Zingbats au système<byte value="xd"/>
(%1)</translation>
    </message>
    <message>
        <source>Disk is empty</source>
        <translation>Le disque est vide</translation>
    </message>
    <message>
        <source>SCANNING</source>
        <translation>ANALYSE</translation>
    </message>
    <message>
        <source>ABORTED</source>
        <translation>INTERROMPU</translation>
    </message>
    <message>
        <source>DONE</source>
        <translation>TERMINÉ</translation>
    </message>
    <message>
        <source>The scan stopped early: %1. The figures cover the files counted until then.</source>
        <translation>L’analyse s’est arrêtée trop tôt&#xa0;: %1. Les chiffres couvrent les fichiers comptés jusque-là.</translation>
    </message>
    <message>
        <source>1 folder could not be read</source>
        <translation>1 dossier n’a pas pu être lu</translation>
    </message>
    <message>
        <source>%1 folders could not be read</source>
        <translation>%1 dossiers n’ont pas pu être lus</translation>
    </message>
    <message>
        <source>&amp;Open scan...</source>
        <translation>&amp;Ouvrir une analyse...</translation>
    </message>
    <message>
        <source>&amp;Save scan...</source>
        <translation>&amp;Enregistrer l’analyse...</translation>
    </message>
    <message>
        <source>Save scan</source>
        <translation>Enregistrer l’analyse</translation>
    </message>
    <message>
        <source>Saved scans (*.json);;All files (*)</source>
        <translation>Analyses enregistrées (*.json);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Open scan</source>
        <translation>Ouvrir une analyse</translation>
    </message>
    <message>
        <source>There is no scan to save: scan a drive first.</source>
        <translation>Il n’y a pas d’analyse à enregistrer&#xa0;: analysez d’abord un lecteur.</translation>
    </message>
    <message>
        <source>unknown date</source>
        <translation>date inconnue</translation>
    </message>
    <message>
        <source>%1 merged scans</source>
        <translation>%1 analyses fusionnées</translation>
    </message>
    <message>
        <source> (cut short)</source>
        <translation> (interrompue)</translation>
    </message>
    <message>
        <source> — %1, scanned %2%3</source>
        <translation> — %1, analysé le %2%3</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Saved scan of %1, %2%3</source>
        <translation>Analyse enregistrée de %1, %2%3</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1&#xa0;; %2</translation>
    </message>
    <message>
        <source>SAVED</source>
        <translation>ENREGISTRÉ</translation>
    </message>
    <message>
        <source>Drive:</source>
        <translation>Lecteur&#xa0;:</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Lecteur</translation>
    </message>
    <message>
        <source>red marker</source>
        <translation>repère rouge</translation>
    </message>
    <message>
        <source>Total disk usage</source>
        <translation>Occupation totale du disque</translation>
    </message>
    <message>
        <source>%1  [folder]</source>
        <translation>%1  [dossier]</translation>
    </message>
    <message>
        <source>%1  (not in the mount table)</source>
        <translation>%1  (absent de la table des montages)</translation>
    </message>
    <message>
        <source>This scan stopped early (%1) and kept no details of its rows.</source>
        <translation>Cette analyse s’est arrêtée trop tôt (%1) et n’a gardé aucun détail de ses lignes.</translation>
    </message>
    <message>
        <source>%1  [saved scan, %2]</source>
        <translation>%1  [analyse enregistrée, %2]</translation>
    </message>
</context>
<context>
    <name>TWinEnv</name>
    <message>
        <source>DC not released</source>
        <translation>DC non libéré</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Shows how much of a volume&apos;s space its files lose to cluster slack.</source>
        <translation>Montre quelle part de l’espace d’un volume ses fichiers perdent en fin de cluster.</translation>
    </message>
    <message>
        <source>Walk the volume on N threads (1: one thread, in directory order; default: one per core).</source>
        <translation>Parcourir le volume avec N threads (1&#xa0;: un seul thread, dans l’ordre des répertoires&#xa0;; par défaut&#xa0;: un par cœur).</translation>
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
        <translation>movra: impossible d’ouvrir un affichage (%1 ne répond pas)&#xa0;; movra-scan analyse sans affichage</translation>
    </message>
    <message>
        <source>Try &apos;movra --help&apos;.</source>
        <translation>Essayez «&#xa0;movra --help&#xa0;».</translation>
    </message>
    <message>
        <source>--jobs takes a number from 1 to 1024</source>
        <translation>--jobs demande un nombre de 1 à 1024</translation>
    </message>
    <message>
        <source>one PATH at most</source>
        <translation>un seul PATH au plus</translation>
    </message>
    <message>
        <source>movra: cannot open a display (DISPLAY is not set); movra-scan scans without one</source>
        <translation>movra: impossible d’ouvrir un affichage (DISPLAY n’est pas défini)&#xa0;; movra-scan analyse sans affichage</translation>
    </message>
    <message>
        <source>Scan the folder PATH by itself, or the volume whose root it is (default: the volume of the current directory).</source>
        <translation>Analyser le dossier PATH seul, ou le volume dont il est la racine (par défaut&#xa0;: le volume du répertoire courant).</translation>
    </message>
    <message>
        <source>cannot write the answer: %1</source>
        <translation>impossible d’écrire la réponse&#xa0;: %1</translation>
    </message>
    <message>
        <source>cannot start a thread to draw the window</source>
        <translation>impossible de lancer un thread pour dessiner la fenêtre</translation>
    </message>
</context>
</TS>
