<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Selected printer not connected</source>
        <translation>Ausgewählter Drucker nicht verbunden</translation>
    </message>
    <message>
        <source>Please check that the selected printer is connected and turned on and click the refrsh button at the bottom of the window.</source>
        <translation>Bitte prüfen Sie, ob der ausgewählte Drucker angeschlossen und eingeschaltet ist, und klicken Sie dann unten im Fenster auf „Drucker aktualisieren“.</translation>
    </message>
    <message>
        <source>Error Installing Printer</source>
        <translation>Fehler beim Einrichten des Druckers</translation>
    </message>
    <message>
        <source>Error Installing Backend</source>
        <translation>Fehler beim Installieren des Backends</translation>
    </message>
</context>
<context>
    <name>ClientInstructions</name>
    <message>
        <source>No network connection was found.

Connect this computer to the network, then add the printer on the other computers as an IP connected printer at this computer&apos;s address and port %1, with the protocol set to HP Jetdirect - Socket.</source>
        <translation>Es wurde keine Netzwerkverbindung gefunden.

Verbinden Sie diesen Computer mit dem Netzwerk und fügen Sie den Drucker dann auf den anderen Computern als IP-Drucker mit der Adresse dieses Computers und Port %1 hinzu, mit dem Protokoll „HP Jetdirect - Socket“.</translation>
    </message>
    <message>
        <source>When adding the printer select IP connected printer and enter

%1

as the address.
Ensure that the protocol is set to HP Jetdirect - Socket and select the appropriate driver to use.</source>
        <extracomment>The address and port between the two blank lines is filled in.</extracomment>
        <translation>Wählen Sie beim Hinzufügen des Druckers „IP-Drucker“ und geben Sie

%1

als Adresse ein.
Achten Sie darauf, dass als Protokoll „HP Jetdirect - Socket“ eingestellt ist, und wählen Sie den passenden Treiber.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Shares a USB printer with the computers of the local network, from the tray.
A second start shows the running Tarnova&apos;s window, or its setup window.
Qt&apos;s standard options, such as -platform offscreen, are accepted too.</source>
        <translation>Gibt einen USB-Drucker vom Infobereich aus für die Computer des lokalen Netzwerks frei.
Ein zweiter Start zeigt das Fenster des laufenden Tarnova oder sein Einrichtungsfenster.
Die Standardoptionen von Qt, etwa -platform offscreen, werden ebenfalls angenommen.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
</context>
<context>
    <name>Desktop entry</name>
    <message>
        <source>Tarnova</source>
        <comment>the program&apos;s name in the menu and the software centre</comment>
        <translation>Tarnova</translation>
    </message>
    <message>
        <source>Printer Sharing</source>
        <comment>what kind of program it is, shown in the menu</comment>
        <translation>Druckerfreigabe</translation>
    </message>
    <message>
        <source>Share a USB printer with the computers of the local network</source>
        <comment>the menu entry&apos;s tool tip</comment>
        <translation>Einen USB-Drucker für die Computer des lokalen Netzwerks freigeben</translation>
    </message>
    <message>
        <source>printer;share;USB;network;</source>
        <comment>words the menu&apos;s search finds the program by, each one ended by a semicolon</comment>
        <translation>Drucker;Freigabe;freigeben;USB;Netzwerk;</translation>
    </message>
    <message>
        <source>Share a USB printer with the local network</source>
        <comment>the one-line summary in the software centre</comment>
        <translation>Einen USB-Drucker im lokalen Netzwerk freigeben</translation>
    </message>
</context>
<context>
    <name>IntroWindow</name>
    <message>
        <source>Tarnova Setup</source>
        <translation>Tarnova einrichten</translation>
    </message>
    <message>
        <source>Welcome to Tarnova</source>
        <translation>Willkommen bei Tarnova</translation>
    </message>
    <message>
        <source>Tarnova shares the printer attached to this computer by USB with the other computers on your network. Setting it up takes a minute: choose the printer to share, then see what to enter on the other computers.</source>
        <translation>Tarnova gibt den per USB an diesen Computer angeschlossenen Drucker für die anderen Computer in Ihrem Netzwerk frei. Die Einrichtung dauert eine Minute: Wählen Sie den freizugebenden Drucker und sehen Sie dann, was auf den anderen Computern einzugeben ist.</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>Los geht’s</translation>
    </message>
    <message>
        <source>Choose the printer to share</source>
        <translation>Freizugebenden Drucker wählen</translation>
    </message>
    <message>
        <source>Connect the printer to this computer by USB and turn it on, then choose it below. Tarnova creates a print queue for it, for which you will be asked for an administrator password.</source>
        <translation>Schließen Sie den Drucker per USB an diesen Computer an, schalten Sie ihn ein und wählen Sie ihn dann unten aus. Tarnova legt dafür eine Druckwarteschlange an; dazu werden Sie nach einem Administratorpasswort gefragt.</translation>
    </message>
    <message>
        <source>Printer to share</source>
        <translation>Freizugebender Drucker</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Look again for printers attached by USB</source>
        <translation>Erneut nach per USB angeschlossenen Druckern suchen</translation>
    </message>
    <message>
        <source>Share This Printer</source>
        <translation>Diesen Drucker freigeben</translation>
    </message>
    <message>
        <source>Almost done</source>
        <translation>Fast geschafft</translation>
    </message>
    <message>
        <source>Tarnova now receives print jobs from the other computers on your network and passes them to the printer. It keeps running in the tray; click its icon to see the printer&apos;s status, pause it or clear its queue.

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Tarnova empfängt jetzt Druckaufträge von den anderen Computern in Ihrem Netzwerk und leitet sie an den Drucker weiter. Es läuft im Infobereich weiter; klicken Sie auf sein Symbol, um den Druckerstatus zu sehen, den Drucker anzuhalten oder seine Warteschlange zu leeren.

Als Nächstes muss jeder Computer, der hier drucken soll, den freigegebenen Drucker einmal hinzufügen.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Add the printer on the other computers</source>
        <translation>Den Drucker auf den anderen Computern hinzufügen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Start Tarnova at login</source>
        <translation>Tarnova bei der Anmeldung starten</translation>
    </message>
</context>
<context>
    <name>JobNotices</name>
    <message>
        <source>The print scheduler is not running.</source>
        <translation>Der Druckdienst läuft nicht.</translation>
    </message>
    <message>
        <source>The print queue for %1 does not exist.</source>
        <translation>Die Druckwarteschlange für %1 existiert nicht.</translation>
    </message>
    <message>
        <source>The print queue for %1 is not accepting jobs.</source>
        <translation>Die Druckwarteschlange für %1 nimmt keine Aufträge an.</translation>
    </message>
    <message>
        <source>The computer has too many files open.</source>
        <translation>Auf dem Computer sind zu viele Dateien geöffnet.</translation>
    </message>
    <message>
        <source>The print command could not be started.</source>
        <translation>Der Druckbefehl konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The print system does not answer.</source>
        <translation>Das Drucksystem antwortet nicht.</translation>
    </message>
    <message>
        <source>Print job received</source>
        <translation>Druckauftrag empfangen</translation>
    </message>
    <message>
        <source>%1 for %2.</source>
        <extracomment>A notification&apos;s text: the job&apos;s size, then the printer&apos;s name.</extracomment>
        <translation>%1 für %2.</translation>
    </message>
    <message>
        <source>Print job kept</source>
        <translation>Druckauftrag zurückgehalten</translation>
    </message>
    <message>
        <source>Tarnova will try again until it prints.</source>
        <translation>Tarnova versucht es weiter, bis der Auftrag gedruckt ist.</translation>
    </message>
    <message>
        <source>A job kept earlier went to %1.</source>
        <translation>Ein zuvor zurückgehaltener Auftrag wurde an %1 gesendet.</translation>
    </message>
    <message>
        <source>1 more follows.</source>
        <translation>1 weiterer folgt.</translation>
    </message>
    <message>
        <source>%1 more follow.</source>
        <translation>%1 weitere folgen.</translation>
    </message>
    <message>
        <source>Kept print job printed</source>
        <translation>Zurückgehaltener Druckauftrag gedruckt</translation>
    </message>
    <message>
        <source>Kept print job removed</source>
        <translation>Zurückgehaltener Druckauftrag entfernt</translation>
    </message>
    <message>
        <source>A job that could not be printed was removed (%1).</source>
        <translation>Ein Auftrag, der nicht gedruckt werden konnte, wurde entfernt (%1).</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened</source>
        <translation>Port %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened: %2</source>
        <translation>Port %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>Druckaufträge können nicht empfangen werden</translation>
    </message>
    <message>
        <source>The printer is out of paper</source>
        <translation>Der Drucker hat kein Papier mehr</translation>
    </message>
    <message>
        <source>Load paper into %1.</source>
        <translation>Legen Sie Papier in %1 ein.</translation>
    </message>
    <message>
        <source>The printer needs paper</source>
        <translation>Der Drucker braucht Papier</translation>
    </message>
    <message>
        <source>Load the paper the job asks for into %1.</source>
        <translation>Legen Sie das Papier, das der Auftrag verlangt, in %1 ein.</translation>
    </message>
    <message>
        <source>Paper is jammed in the printer</source>
        <translation>Papierstau im Drucker</translation>
    </message>
    <message>
        <source>Remove the jammed paper from %1.</source>
        <translation>Entfernen Sie das gestaute Papier aus %1.</translation>
    </message>
    <message>
        <source>A door of the printer is open</source>
        <translation>Eine Klappe des Druckers ist offen</translation>
    </message>
    <message>
        <source>Close the doors of %1.</source>
        <translation>Schließen Sie die Klappen von %1.</translation>
    </message>
    <message>
        <source>The printer&apos;s cover is open</source>
        <translation>Die Abdeckung des Druckers ist offen</translation>
    </message>
    <message>
        <source>Close the cover of %1.</source>
        <translation>Schließen Sie die Abdeckung von %1.</translation>
    </message>
    <message>
        <source>The printer is out of toner</source>
        <translation>Der Drucker hat keinen Toner mehr</translation>
    </message>
    <message>
        <source>Replace the toner of %1.</source>
        <translation>Ersetzen Sie den Toner von %1.</translation>
    </message>
    <message>
        <source>The printer is out of ink or toner</source>
        <translation>Der Drucker hat keine Tinte oder keinen Toner mehr</translation>
    </message>
    <message>
        <source>Replace the empty cartridge of %1.</source>
        <translation>Ersetzen Sie die leere Patrone von %1.</translation>
    </message>
    <message>
        <source>The printer is offline</source>
        <translation>Der Drucker ist offline</translation>
    </message>
    <message>
        <source>Check that %1 is turned on and connected.</source>
        <translation>Prüfen Sie, ob %1 eingeschaltet und angeschlossen ist.</translation>
    </message>
    <message>
        <source>The printer does not answer</source>
        <translation>Der Drucker antwortet nicht</translation>
    </message>
    <message>
        <source>The computer has been trying to reach %1 for a while. Check that it is turned on and connected.</source>
        <translation>Der Computer versucht schon eine Weile, %1 zu erreichen. Prüfen Sie, ob er eingeschaltet und angeschlossen ist.</translation>
    </message>
    <message>
        <source>The printer&apos;s software is incomplete</source>
        <translation>Die Software des Druckers ist unvollständig</translation>
    </message>
    <message>
        <source>The print system lacks a program that jobs for %1 need. Install the printer&apos;s driver again.</source>
        <translation>Dem Drucksystem fehlt ein Programm, das Aufträge für %1 brauchen. Installieren Sie den Treiber des Druckers erneut.</translation>
    </message>
    <message>
        <source>A paper tray is missing</source>
        <translation>Ein Papierfach fehlt</translation>
    </message>
    <message>
        <source>Put the paper tray back into %1.</source>
        <translation>Setzen Sie das Papierfach wieder in %1 ein.</translation>
    </message>
    <message>
        <source>The output tray is full</source>
        <translation>Das Ausgabefach ist voll</translation>
    </message>
    <message>
        <source>Take the printed paper out of %1.</source>
        <translation>Nehmen Sie das bedruckte Papier aus %1.</translation>
    </message>
    <message>
        <source>Printer resumed</source>
        <translation>Drucker fortgesetzt</translation>
    </message>
    <message>
        <source>%1 is connected again: its queue, stopped after a printer error, prints again.</source>
        <translation>%1 ist wieder angeschlossen: Seine Warteschlange, nach einem Druckerfehler angehalten, druckt wieder.</translation>
    </message>
    <message>
        <source>Print queue missing</source>
        <translation>Druckwarteschlange fehlt</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Warteschlange anlegen</translation>
    </message>
    <message>
        <source>Jobs for it are kept until the queue is created.</source>
        <translation>Aufträge dafür werden zurückgehalten, bis die Warteschlange angelegt ist.</translation>
    </message>
    <message>
        <source>The kept job is sent to the printer again.</source>
        <translation>Der zurückgehaltene Auftrag wird erneut an den Drucker gesendet.</translation>
    </message>
    <message>
        <source>The kept job was not tried again: another try is under way, or it is no longer kept.</source>
        <translation>Der zurückgehaltene Auftrag wurde nicht erneut versucht: Ein anderer Versuch läuft bereits, oder er wird nicht mehr zurückgehalten.</translation>
    </message>
</context>
<context>
    <name>JobState</name>
    <message>
        <source>receiving</source>
        <translation>wird empfangen</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>handed over</source>
        <translation>übergeben</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>in der Warteschlange</translation>
    </message>
    <message>
        <source>held</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>printing</source>
        <translation>wird gedruckt</translation>
    </message>
    <message>
        <source>printed</source>
        <translation>gedruckt</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>gestoppt</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>zurückgehalten</translation>
    </message>
    <message>
        <source>dropped</source>
        <translation>verworfen</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>abgewiesen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tarnova</source>
        <translation>Tarnova</translation>
    </message>
    <message>
        <source>Shared printer</source>
        <translation>Freigegebener Drucker</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Start at login, quit</source>
        <translation>Bei der Anmeldung starten, beenden</translation>
    </message>
    <message>
        <source>The USB printer that is shared with the network</source>
        <translation>Der USB-Drucker, der im Netzwerk freigegeben ist</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Refresh Status</source>
        <translation>Status aktualisieren</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Drucker anhalten</translation>
    </message>
    <message>
        <source>Clear Queue</source>
        <translation>Warteschlange leeren</translation>
    </message>
    <message>
        <source>Refresh Printers</source>
        <translation>Drucker aktualisieren</translation>
    </message>
    <message>
        <source>Look for USB printers again</source>
        <translation>Erneut nach USB-Druckern suchen</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Warteschlange anlegen</translation>
    </message>
    <message>
        <source>Create the print queue of the shared printer again</source>
        <translation>Die Druckwarteschlange des freigegebenen Druckers neu anlegen</translation>
    </message>
    <message>
        <source>How other computers print here</source>
        <translation>So drucken andere Computer hier</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy the address other computers print to</source>
        <translation>Die Adresse kopieren, an die andere Computer drucken</translation>
    </message>
</context>
<context>
    <name>MessageBoxAlerts</name>
    <message>
        <source>Tarnova</source>
        <translation>Tarnova</translation>
    </message>
</context>
<context>
    <name>PrinterList</name>
    <message>
        <source>No Printers Available</source>
        <translation>Keine Drucker verfügbar</translation>
    </message>
</context>
<context>
    <name>PrinterState</name>
    <message>
        <source>Idle</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Druckt</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Print service not running</source>
        <translation>Druckdienst läuft nicht</translation>
    </message>
    <message>
        <source>Queue missing</source>
        <translation>Warteschlange fehlt</translation>
    </message>
    <message>
        <source>Held</source>
        <translation>Aufträge angehalten</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A printer&apos;s state, then the print system&apos;s message about it.</extracomment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>QueueCommands</name>
    <message>
        <source>Resume Printer</source>
        <translation>Drucker fortsetzen</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Drucker anhalten</translation>
    </message>
    <message>
        <source>No jobs to clear.</source>
        <translation>Keine Aufträge zu entfernen.</translation>
    </message>
    <message>
        <source>Cleared 1 job from the queue.</source>
        <translation>1 Auftrag aus der Warteschlange entfernt.</translation>
    </message>
    <message>
        <source>Cleared %1 jobs from the queue.</source>
        <translation>%1 Aufträge aus der Warteschlange entfernt.</translation>
    </message>
    <message>
        <source>The queue of %1 is in place.</source>
        <translation>Die Druckwarteschlange für %1 ist eingerichtet.</translation>
    </message>
    <message>
        <source>The queue of %1 was not created.</source>
        <translation>Die Druckwarteschlange für %1 wurde nicht angelegt.</translation>
    </message>
</context>
<context>
    <name>RecentJobs</name>
    <message>
        <source>unknown client</source>
        <translation>unbekannter Client</translation>
    </message>
    <message>
        <source>next try at %1</source>
        <extracomment>After a kept job&apos;s state in the job list: when it is sent to the printer again.</extracomment>
        <translation>nächster Versuch um %1</translation>
    </message>
</context>
<context>
    <name>ServiceRecord</name>
    <message>
        <source>Computers on this network can also find the printer in their printer dialog as &quot;%1&quot;.</source>
        <translation>Computer in diesem Netzwerk finden den Drucker auch in ihrem Druckerdialog als „%1“.</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Start at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Accept print jobs from other networks</source>
        <translation>Druckaufträge aus anderen Netzwerken annehmen</translation>
    </message>
    <message>
        <source>Announce on the local network</source>
        <translation>Im lokalen Netzwerk bekannt geben</translation>
    </message>
    <message>
        <source>Notify about each received job</source>
        <translation type="vanished">Über jeden empfangenen Auftrag benachrichtigen</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Tarnova beenden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Notify about received jobs (at most one notice every 5 seconds)</source>
        <translation>Über empfangene Aufträge benachrichtigen (höchstens eine Benachrichtigung alle 5 Sekunden)</translation>
    </message>
</context>
<context>
    <name>StartAtLogin</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>%1 stopped printing.</source>
        <translation>%1 druckt nicht mehr.</translation>
    </message>
    <message>
        <source>%1 stopped printing: %2.</source>
        <translation>%1 druckt nicht mehr: %2.</translation>
    </message>
    <message>
        <source> Jobs wait in its queue until it is resumed.</source>
        <translation> Aufträge warten in seiner Warteschlange, bis er fortgesetzt wird.</translation>
    </message>
    <message>
        <source>Printing stopped</source>
        <translation>Drucken gestoppt</translation>
    </message>
    <message>
        <source>Printing again</source>
        <translation>Es wird wieder gedruckt</translation>
    </message>
    <message>
        <source>%1 prints again.</source>
        <translation>%1 druckt wieder.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>Druckaufträge können nicht empfangen werden</translation>
    </message>
    <message>
        <source>Tarnova found no private folder for print jobs: the folders it uses in the temporary folder and in the runtime folder are missing, not yours or open to others. Printers on the network still find this computer, but their jobs are refused.</source>
        <translation>Tarnova hat keinen privaten Ordner für Druckaufträge gefunden: Die Ordner, die es im temporären Ordner und im Laufzeitordner verwendet, fehlen, gehören nicht Ihnen oder sind für andere offen. Drucker im Netzwerk finden diesen Computer weiterhin, ihre Aufträge werden aber abgewiesen.</translation>
    </message>
</context>
<context>
    <name>ui</name>
    <message>
        <source>1 job in the queue</source>
        <translation>1 Auftrag in der Warteschlange</translation>
    </message>
    <message>
        <source>%1 jobs in the queue</source>
        <translation>%1 Aufträge in der Warteschlange</translation>
    </message>
    <message>
        <source>1 kept job</source>
        <translation>1 zurückgehaltener Auftrag</translation>
    </message>
    <message>
        <source>%1 kept jobs</source>
        <translation>%1 zurückgehaltene Aufträge</translation>
    </message>
    <message>
        <source>This desktop has no system tray, so Tarnova keeps this window in place of its tray icon: closing it minimises it.</source>
        <translation>Diese Arbeitsumgebung hat keinen Infobereich, daher ersetzt dieses Fenster das Symbol von Tarnova: Beim Schließen wird es minimiert.</translation>
    </message>
</context>
<context>
    <name>ui::MainWindow</name>
    <message>
        <source>Quit Tarnova is under Settings…</source>
        <translation>„Tarnova beenden“ finden Sie unter „Einstellungen …“.</translation>
    </message>
    <message>
        <source>Shared printer</source>
        <translation>Freigegebener Drucker</translation>
    </message>
    <message>
        <source>Status light</source>
        <translation>Statusanzeige</translation>
    </message>
    <message>
        <source>Read the shared printer&apos;s status again</source>
        <translation>Den Status des freigegebenen Druckers erneut abfragen</translation>
    </message>
    <message>
        <source>Stop or restart printing the shared printer&apos;s queue</source>
        <translation>Das Drucken der Warteschlange des freigegebenen Druckers anhalten oder fortsetzen</translation>
    </message>
    <message>
        <source>Cancel the jobs waiting in the shared printer&apos;s queue</source>
        <translation>Die Aufträge abbrechen, die in der Warteschlange des freigegebenen Druckers warten</translation>
    </message>
    <message>
        <source>The address other computers print to</source>
        <translation>Die Adresse, an die andere Computer drucken</translation>
    </message>
    <message>
        <source>green</source>
        <translation>grün</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>gelb</translation>
    </message>
    <message>
        <source>red</source>
        <translation>rot</translation>
    </message>
    <message>
        <source>Status: %1 light, %2</source>
        <translation>Status: Anzeige %1, %2</translation>
    </message>
    <message>
        <source>Other computers cannot print here yet: this computer has no network connection.</source>
        <translation>Andere Computer können hier noch nicht drucken: Dieser Computer hat keine Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>Other computers print here at %1</source>
        <translation>Andere Computer drucken hier unter %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>or find it by name as &quot;%1&quot;</source>
        <translation>oder finden ihn über den Namen „%1“</translation>
    </message>
</context>
<context>
    <name>ui::RecentJobsView</name>
    <message>
        <source>Time</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Client</source>
        <extracomment>Column header of the job list: the computer that sent the job.</extracomment>
        <translation>Client</translation>
    </message>
    <message>
        <source>Size</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Größe</translation>
    </message>
    <message>
        <source>State</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Status</translation>
    </message>
    <message>
        <source>No print jobs yet</source>
        <translation>Noch keine Druckaufträge</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Jetzt erneut versuchen</translation>
    </message>
    <message>
        <source>Print anyway</source>
        <translation>Trotzdem drucken</translation>
    </message>
    <message>
        <source>Print on %1</source>
        <translation>Auf %1 drucken</translation>
    </message>
    <message>
        <source>the shared printer</source>
        <translation>dem freigegebenen Drucker</translation>
    </message>
    <message>
        <source>Send the selected job, whose printer&apos;s queue is gone, to the printer shared now</source>
        <translation>Den ausgewählten Auftrag, dessen Druckerwarteschlange nicht mehr besteht, an den jetzt freigegebenen Drucker senden</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Recent jobs</source>
        <translation>Letzte Aufträge</translation>
    </message>
    <message>
        <source>Send the selected kept job to the print queue now</source>
        <translation>Den ausgewählten zurückgehaltenen Auftrag jetzt an die Druckwarteschlange senden</translation>
    </message>
    <message>
        <source>Remove the selected kept job without printing it</source>
        <translation>Den ausgewählten zurückgehaltenen Auftrag entfernen, ohne ihn zu drucken</translation>
    </message>
    <message>
        <source>Send the selected job to the print queue although the app ended before all of it came</source>
        <translation>Den ausgewählten Auftrag an die Druckwarteschlange senden, obwohl die App beendet wurde, bevor er vollständig ankam</translation>
    </message>
    <message>
        <source>The print jobs received lately, newest first: time, client, size and state. Delete removes a selected kept job; the context menu has more.</source>
        <translation>Die zuletzt empfangenen Druckaufträge, neueste zuerst: Zeit, Client, Größe und Status. Entf entfernt einen ausgewählten zurückgehaltenen Auftrag; das Kontextmenü bietet mehr.</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
</context>
<context>
    <name>ui::SettingsPopover</name>
    <message>
        <source>Off: only computers on this computer&apos;s own networks can print and find the printer. On: any computer that reaches port %1, over a VPN or a router too.</source>
        <translation>Aus: Nur Computer in den eigenen Netzwerken dieses Computers können drucken und den Drucker finden. Ein: Jeder Computer, der Port %1 erreicht, auch über ein VPN oder einen Router.</translation>
    </message>
    <message numerus="yes">
        <source>Notify about received jobs (at most one notice every %n seconds)</source>
        <translation>
            <numerusform>Über empfangene Aufträge benachrichtigen (höchstens eine Benachrichtigung pro %n Sekunde)</numerusform>
            <numerusform>Über empfangene Aufträge benachrichtigen (höchstens eine Benachrichtigung alle %n Sekunden)</numerusform>
        </translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Tarnova bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Take print jobs also from computers outside this computer&apos;s own networks</source>
        <translation>Druckaufträge auch von Computern außerhalb der eigenen Netzwerke dieses Computers annehmen</translation>
    </message>
    <message>
        <source>Let computers on this network find the printer by name in their printer dialogs</source>
        <translation>Computer in diesem Netzwerk den Drucker über seinen Namen in ihren Druckerdialogen finden lassen</translation>
    </message>
    <message>
        <source>Show a notice when a print job has been received</source>
        <translation>Eine Benachrichtigung anzeigen, wenn ein Druckauftrag empfangen wurde</translation>
    </message>
    <message>
        <source>Stop sharing the printer and quit Tarnova</source>
        <translation>Den Drucker nicht mehr freigeben und Tarnova beenden</translation>
    </message>
    <message>
        <source>Close the settings</source>
        <translation>Die Einstellungen schließen</translation>
    </message>
</context>
<context>
    <name>ui::SetupWizard</name>
    <message>
        <source>No printer is shared yet. Connect the printer to this computer by USB and turn it on; once setup is finished, click Tarnova&apos;s icon in the tray and choose the printer in the main window (Refresh Printers looks for it again).

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Noch ist kein Drucker freigegeben. Schließen Sie den Drucker per USB an diesen Computer an und schalten Sie ihn ein; klicken Sie nach der Einrichtung auf das Symbol von Tarnova im Infobereich und wählen Sie den Drucker im Hauptfenster (mit „Drucker aktualisieren“ wird erneut gesucht).

Als Nächstes muss jeder Computer, der hier drucken soll, den freigegebenen Drucker einmal hinzufügen.</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Tarnova beenden</translation>
    </message>
    <message>
        <source>Go on to choosing the printer to share</source>
        <translation>Weiter zur Wahl des freizugebenden Druckers</translation>
    </message>
    <message>
        <source>Create a print queue for the chosen printer and share it</source>
        <translation>Eine Druckwarteschlange für den gewählten Drucker anlegen und ihn freigeben</translation>
    </message>
    <message>
        <source>See what to enter on the other computers</source>
        <translation>Sehen, was auf den anderen Computern einzugeben ist</translation>
    </message>
    <message>
        <source>Finish the setup; Tarnova stays in the tray</source>
        <translation>Die Einrichtung abschließen; Tarnova bleibt im Infobereich</translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Tarnova bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>The USB printers attached to this computer</source>
        <translation>Die an diesen Computer angeschlossenen USB-Drucker</translation>
    </message>
</context>
<context>
    <name>ui::Tray</name>
    <message>
        <source>Tarnova</source>
        <translation>Tarnova</translation>
    </message>
    <message>
        <source>Show Tarnova</source>
        <translation>Tarnova anzeigen</translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Tarnova beenden</translation>
    </message>
    <message>
        <source>Setup not finished</source>
        <translation>Einrichtung nicht abgeschlossen</translation>
    </message>
    <message>
        <source>No printer shared</source>
        <translation>Kein Drucker freigegeben</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The tray&apos;s status line: a printer&apos;s name, then its state.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Copy Printer Address</source>
        <translation>Druckeradresse kopieren</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Warteschlange anlegen</translation>
    </message>
    <message>
        <source>Hide Tarnova</source>
        <translation>Tarnova ausblenden</translation>
    </message>
</context>
<context>
    <name>zeroconf::PrinterAnnouncement</name>
    <message>
        <source>Announced as &quot;%1&quot;</source>
        <translation>Bekannt gegeben als „%1“</translation>
    </message>
    <message>
        <source>Not announced: %1</source>
        <translation>Nicht bekannt gegeben: %1</translation>
    </message>
    <message>
        <source>The printer is not announced on this network (%1), so other computers cannot find it by name in their printer dialog; they need the address above.</source>
        <translation>Der Drucker wird in diesem Netzwerk nicht bekannt gegeben (%1), daher finden andere Computer ihn nicht über seinen Namen in ihrem Druckerdialog; sie benötigen die Adresse oben.</translation>
    </message>
</context>
</TS>
