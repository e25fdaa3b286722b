<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Selected printer not connected</source>
        <translation>L’imprimante sélectionnée n’est pas connectée</translation>
    </message>
    <message>
        <source>Please check that the selected printer is connected and turned on and click the refrsh button at the bottom of the window.</source>
        <translation>Vérifiez que l’imprimante sélectionnée est branchée et allumée, puis cliquez sur le bouton d’actualisation en bas de la fenêtre.</translation>
    </message>
    <message>
        <source>Error Installing Printer</source>
        <translation>Erreur lors de l’installation de l’imprimante</translation>
    </message>
    <message>
        <source>Error Installing Backend</source>
        <translation>Erreur lors de l’installation du backend d’impression</translation>
    </message>
</context>
<context>
    <name>ClientInstructions</name>
    <message>
        <source>No network connection was found.

Connect this computer to the network, then add the printer on the other computers as an IP connected printer at this computer&apos;s address and port %1, with the protocol set to HP Jetdirect - Socket.</source>
        <translation>Aucune connexion réseau n’a été trouvée.

Connectez cet ordinateur au réseau, puis ajoutez l’imprimante sur les autres ordinateurs comme imprimante IP à l’adresse de cet ordinateur et au port %1, avec le protocole HP Jetdirect - Socket.</translation>
    </message>
    <message>
        <source>When adding the printer select IP connected printer and enter

%1

as the address.
Ensure that the protocol is set to HP Jetdirect - Socket and select the appropriate driver to use.</source>
        <extracomment>The address and port between the two blank lines is filled in.</extracomment>
        <translation>Lors de l’ajout de l’imprimante, choisissez « Imprimante IP » et saisissez

%1

comme adresse.
Vérifiez que le protocole est réglé sur HP Jetdirect - Socket et choisissez le pilote qui convient.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Afficher cette aide et quitter.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Afficher la version et quitter.</translation>
    </message>
    <message>
        <source>Shares a USB printer with the computers of the local network, from the tray.
A second start shows the running Tarnova&apos;s window, or its setup window.
Qt&apos;s standard options, such as -platform offscreen, are accepted too.</source>
        <translation>Partage une imprimante USB avec les ordinateurs du réseau local, depuis la zone de notification.
Un second lancement affiche la fenêtre de Tarnova en cours d’exécution, ou sa fenêtre de configuration.
Les options standard de Qt, comme -platform offscreen, sont également acceptées.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Argument inattendu « %1 ».</translation>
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
        <translation>Partage d’imprimante</translation>
    </message>
    <message>
        <source>Share a USB printer with the computers of the local network</source>
        <comment>the menu entry&apos;s tool tip</comment>
        <translation>Partager une imprimante USB avec les ordinateurs du réseau local</translation>
    </message>
    <message>
        <source>printer;share;USB;network;</source>
        <comment>words the menu&apos;s search finds the program by, each one ended by a semicolon</comment>
        <translation>imprimante;partage;partager;USB;réseau;</translation>
    </message>
    <message>
        <source>Share a USB printer with the local network</source>
        <comment>the one-line summary in the software centre</comment>
        <translation>Partager une imprimante USB sur le réseau local</translation>
    </message>
</context>
<context>
    <name>IntroWindow</name>
    <message>
        <source>Tarnova Setup</source>
        <translation>Configuration de Tarnova</translation>
    </message>
    <message>
        <source>Welcome to Tarnova</source>
        <translation>Bienvenue dans Tarnova</translation>
    </message>
    <message>
        <source>Tarnova shares the printer attached to this computer by USB with the other computers on your network. Setting it up takes a minute: choose the printer to share, then see what to enter on the other computers.</source>
        <translation>Tarnova partage l’imprimante branchée en USB sur cet ordinateur avec les autres ordinateurs de votre réseau. La configuration prend une minute : choisissez l’imprimante à partager, puis découvrez ce qu’il faut saisir sur les autres ordinateurs.</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>Commencer</translation>
    </message>
    <message>
        <source>Choose the printer to share</source>
        <translation>Choisissez l’imprimante à partager</translation>
    </message>
    <message>
        <source>Connect the printer to this computer by USB and turn it on, then choose it below. Tarnova creates a print queue for it, for which you will be asked for an administrator password.</source>
        <translation>Branchez l’imprimante en USB sur cet ordinateur et allumez-la, puis choisissez-la ci-dessous. Tarnova crée pour elle une file d’impression ; le mot de passe d’un administrateur vous sera demandé.</translation>
    </message>
    <message>
        <source>Printer to share</source>
        <translation>Imprimante à partager</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Look again for printers attached by USB</source>
        <translation>Rechercher à nouveau les imprimantes branchées en USB</translation>
    </message>
    <message>
        <source>Share This Printer</source>
        <translation>Partager cette imprimante</translation>
    </message>
    <message>
        <source>Almost done</source>
        <translation>C’est presque fini</translation>
    </message>
    <message>
        <source>Tarnova now receives print jobs from the other computers on your network and passes them to the printer. It keeps running in the tray; click its icon to see the printer&apos;s status, pause it or clear its queue.

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Tarnova reçoit désormais les travaux d’impression des autres ordinateurs de votre réseau et les transmet à l’imprimante. Il continue de fonctionner dans la zone de notification ; cliquez sur son icône pour voir l’état de l’imprimante, la suspendre ou vider sa file d’attente.

Ensuite, chaque ordinateur qui doit imprimer ici doit ajouter une fois l’imprimante partagée.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Add the printer on the other computers</source>
        <translation>Ajoutez l’imprimante sur les autres ordinateurs</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Start Tarnova at login</source>
        <translation>Lancer Tarnova à l’ouverture de session</translation>
    </message>
</context>
<context>
    <name>JobNotices</name>
    <message>
        <source>The print scheduler is not running.</source>
        <translation>Le service d’impression n’est pas lancé.</translation>
    </message>
    <message>
        <source>The print queue for %1 does not exist.</source>
        <translation>La file d’impression de %1 n’existe pas.</translation>
    </message>
    <message>
        <source>The print queue for %1 is not accepting jobs.</source>
        <translation>La file d’impression de %1 n’accepte pas de travaux.</translation>
    </message>
    <message>
        <source>The computer has too many files open.</source>
        <translation>L’ordinateur a trop de fichiers ouverts.</translation>
    </message>
    <message>
        <source>The print command could not be started.</source>
        <translation>La commande d’impression n’a pas pu être lancée.</translation>
    </message>
    <message>
        <source>The print system does not answer.</source>
        <translation>Le système d’impression ne répond pas.</translation>
    </message>
    <message>
        <source>Print job received</source>
        <translation>Travail d’impression reçu</translation>
    </message>
    <message>
        <source>%1 for %2.</source>
        <extracomment>A notification&apos;s text: the job&apos;s size, then the printer&apos;s name.</extracomment>
        <translation>%1 pour %2.</translation>
    </message>
    <message>
        <source>Print job kept</source>
        <translation>Travail d’impression conservé</translation>
    </message>
    <message>
        <source>Tarnova will try again until it prints.</source>
        <translation>Tarnova réessaiera jusqu’à ce que le travail soit imprimé.</translation>
    </message>
    <message>
        <source>A job kept earlier went to %1.</source>
        <translation>Un travail conservé plus tôt a été envoyé à %1.</translation>
    </message>
    <message>
        <source>1 more follows.</source>
        <translation>1 autre suit.</translation>
    </message>
    <message>
        <source>%1 more follow.</source>
        <translation>%1 autres suivent.</translation>
    </message>
    <message>
        <source>Kept print job printed</source>
        <translation>Travail conservé imprimé</translation>
    </message>
    <message>
        <source>Kept print job removed</source>
        <translation>Travail conservé supprimé</translation>
    </message>
    <message>
        <source>A job that could not be printed was removed (%1).</source>
        <translation>Un travail qui n’a pas pu être imprimé a été supprimé (%1).</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened</source>
        <translation>Le port %1 ne peut pas être ouvert</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened: %2</source>
        <translation>Le port %1 ne peut pas être ouvert : %2</translation>
    </message>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>Les travaux d’impression ne peuvent pas être reçus</translation>
    </message>
    <message>
        <source>The printer is out of paper</source>
        <translation>L'imprimante n'a plus de papier</translation>
    </message>
    <message>
        <source>Load paper into %1.</source>
        <translation>Chargez du papier dans %1.</translation>
    </message>
    <message>
        <source>The printer needs paper</source>
        <translation>L'imprimante a besoin de papier</translation>
    </message>
    <message>
        <source>Load the paper the job asks for into %1.</source>
        <translation>Chargez dans %1 le papier que demande la tâche.</translation>
    </message>
    <message>
        <source>Paper is jammed in the printer</source>
        <translation>Du papier est coincé dans l'imprimante</translation>
    </message>
    <message>
        <source>Remove the jammed paper from %1.</source>
        <translation>Retirez le papier coincé de %1.</translation>
    </message>
    <message>
        <source>A door of the printer is open</source>
        <translation>Une porte de l'imprimante est ouverte</translation>
    </message>
    <message>
        <source>Close the doors of %1.</source>
        <translation>Fermez les portes de %1.</translation>
    </message>
    <message>
        <source>The printer&apos;s cover is open</source>
        <translation>Le capot de l'imprimante est ouvert</translation>
    </message>
    <message>
        <source>Close the cover of %1.</source>
        <translation>Fermez le capot de %1.</translation>
    </message>
    <message>
        <source>The printer is out of toner</source>
        <translation>L'imprimante n'a plus de toner</translation>
    </message>
    <message>
        <source>Replace the toner of %1.</source>
        <translation>Remplacez le toner de %1.</translation>
    </message>
    <message>
        <source>The printer is out of ink or toner</source>
        <translation>L'imprimante n'a plus d'encre ou de toner</translation>
    </message>
    <message>
        <source>Replace the empty cartridge of %1.</source>
        <translation>Remplacez la cartouche vide de %1.</translation>
    </message>
    <message>
        <source>The printer is offline</source>
        <translation>L'imprimante est hors ligne</translation>
    </message>
    <message>
        <source>Check that %1 is turned on and connected.</source>
        <translation>Vérifiez que %1 est allumée et branchée.</translation>
    </message>
    <message>
        <source>The printer does not answer</source>
        <translation>L'imprimante ne répond pas</translation>
    </message>
    <message>
        <source>The computer has been trying to reach %1 for a while. Check that it is turned on and connected.</source>
        <translation>L'ordinateur essaie depuis un moment de joindre %1. Vérifiez qu'elle est allumée et branchée.</translation>
    </message>
    <message>
        <source>The printer&apos;s software is incomplete</source>
        <translation>Le logiciel de l'imprimante est incomplet</translation>
    </message>
    <message>
        <source>The print system lacks a program that jobs for %1 need. Install the printer&apos;s driver again.</source>
        <translation>Il manque au système d'impression un programme dont les tâches pour %1 ont besoin. Réinstallez le pilote de l'imprimante.</translation>
    </message>
    <message>
        <source>A paper tray is missing</source>
        <translation>Un bac à papier manque</translation>
    </message>
    <message>
        <source>Put the paper tray back into %1.</source>
        <translation>Remettez le bac à papier dans %1.</translation>
    </message>
    <message>
        <source>The output tray is full</source>
        <translation>Le bac de sortie est plein</translation>
    </message>
    <message>
        <source>Take the printed paper out of %1.</source>
        <translation>Retirez le papier imprimé de %1.</translation>
    </message>
    <message>
        <source>Printer resumed</source>
        <translation>Imprimante relancée</translation>
    </message>
    <message>
        <source>%1 is connected again: its queue, stopped after a printer error, prints again.</source>
        <translation>%1 est de nouveau branchée : sa file, arrêtée après une erreur de l'imprimante, imprime à nouveau.</translation>
    </message>
    <message>
        <source>Print queue missing</source>
        <translation>File d’impression manquante</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Créer la file</translation>
    </message>
    <message>
        <source>Jobs for it are kept until the queue is created.</source>
        <translation>Les travaux qui lui sont destinés sont conservés jusqu’à ce que la file soit créée.</translation>
    </message>
    <message>
        <source>The kept job is sent to the printer again.</source>
        <translation>Le travail conservé est renvoyé à l’imprimante.</translation>
    </message>
    <message>
        <source>The kept job was not tried again: another try is under way, or it is no longer kept.</source>
        <translation>Le travail conservé n’a pas été réessayé : un autre essai est en cours, ou il n’est plus conservé.</translation>
    </message>
</context>
<context>
    <name>JobState</name>
    <message>
        <source>receiving</source>
        <translation>réception en cours</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>handed over</source>
        <translation>transmis</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>dans la file</translation>
    </message>
    <message>
        <source>held</source>
        <translation>retenu</translation>
    </message>
    <message>
        <source>printing</source>
        <translation>impression en cours</translation>
    </message>
    <message>
        <source>printed</source>
        <translation>imprimé</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>annulé</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>arrêté</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>abandonné</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>conservé</translation>
    </message>
    <message>
        <source>dropped</source>
        <translation>écarté</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>refusé</translation>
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
        <translation>Imprimante partagée</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Réglages…</translation>
    </message>
    <message>
        <source>Start at login, quit</source>
        <translation>Lancement à l’ouverture de session, quitter</translation>
    </message>
    <message>
        <source>The USB printer that is shared with the network</source>
        <translation>L’imprimante USB partagée sur le réseau</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Refresh Status</source>
        <translation>Actualiser l’état</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Suspendre l’imprimante</translation>
    </message>
    <message>
        <source>Clear Queue</source>
        <translation>Vider la file</translation>
    </message>
    <message>
        <source>Refresh Printers</source>
        <translation>Actualiser les imprimantes</translation>
    </message>
    <message>
        <source>Look for USB printers again</source>
        <translation>Rechercher à nouveau les imprimantes USB</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Créer la file</translation>
    </message>
    <message>
        <source>Create the print queue of the shared printer again</source>
        <translation>Recréer la file d’impression de l’imprimante partagée</translation>
    </message>
    <message>
        <source>How other computers print here</source>
        <translation>Comment les autres ordinateurs impriment ici</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Copier l’adresse</translation>
    </message>
    <message>
        <source>Copy the address other computers print to</source>
        <translation>Copier l’adresse à laquelle les autres ordinateurs impriment</translation>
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
        <translation>Aucune imprimante disponible</translation>
    </message>
</context>
<context>
    <name>PrinterState</name>
    <message>
        <source>Idle</source>
        <translation>Prête</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Suspendue</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Impression en cours</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Print service not running</source>
        <translation>Service d’impression arrêté</translation>
    </message>
    <message>
        <source>Queue missing</source>
        <translation>File d’impression absente</translation>
    </message>
    <message>
        <source>Held</source>
        <translation>Travaux retenus</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Arrêtée</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A printer&apos;s state, then the print system&apos;s message about it.</extracomment>
        <translation>%1 : %2</translation>
    </message>
</context>
<context>
    <name>QueueCommands</name>
    <message>
        <source>Resume Printer</source>
        <translation>Reprendre l’imprimante</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Suspendre l’imprimante</translation>
    </message>
    <message>
        <source>No jobs to clear.</source>
        <translation>Aucun travail à supprimer.</translation>
    </message>
    <message>
        <source>Cleared 1 job from the queue.</source>
        <translation>1 travail supprimé de la file.</translation>
    </message>
    <message>
        <source>Cleared %1 jobs from the queue.</source>
        <translation>%1 travaux supprimés de la file.</translation>
    </message>
    <message>
        <source>The queue of %1 is in place.</source>
        <translation>La file d’impression de %1 est en place.</translation>
    </message>
    <message>
        <source>The queue of %1 was not created.</source>
        <translation>La file d’impression de %1 n’a pas été créée.</translation>
    </message>
</context>
<context>
    <name>RecentJobs</name>
    <message>
        <source>unknown client</source>
        <translation>client inconnu</translation>
    </message>
    <message>
        <source>next try at %1</source>
        <extracomment>After a kept job&apos;s state in the job list: when it is sent to the printer again.</extracomment>
        <translation>prochain essai à %1</translation>
    </message>
</context>
<context>
    <name>ServiceRecord</name>
    <message>
        <source>Computers on this network can also find the printer in their printer dialog as &quot;%1&quot;.</source>
        <translation>Les ordinateurs de ce réseau trouvent aussi l’imprimante dans leur fenêtre d’ajout d’imprimante sous le nom « %1 ».</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Start at login</source>
        <translation>Lancer à l’ouverture de session</translation>
    </message>
    <message>
        <source>Accept print jobs from other networks</source>
        <translation>Accepter les travaux venant d’autres réseaux</translation>
    </message>
    <message>
        <source>Announce on the local network</source>
        <translation>S’annoncer sur le réseau local</translation>
    </message>
    <message>
        <source>Notify about each received job</source>
        <translation type="vanished">Notifier chaque travail reçu</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Quitter Tarnova</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Notify about received jobs (at most one notice every 5 seconds)</source>
        <translation>Notifier les travaux reçus (au plus une notification toutes les 5 secondes)</translation>
    </message>
</context>
<context>
    <name>StartAtLogin</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>%1 stopped printing.</source>
        <translation>%1 a cessé d’imprimer.</translation>
    </message>
    <message>
        <source>%1 stopped printing: %2.</source>
        <translation>%1 a cessé d’imprimer : %2.</translation>
    </message>
    <message>
        <source> Jobs wait in its queue until it is resumed.</source>
        <translation> Les travaux attendent dans sa file jusqu’à sa reprise.</translation>
    </message>
    <message>
        <source>Printing stopped</source>
        <translation>Impression arrêtée</translation>
    </message>
    <message>
        <source>Printing again</source>
        <translation>Impression reprise</translation>
    </message>
    <message>
        <source>%1 prints again.</source>
        <translation>%1 imprime à nouveau.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>Les travaux d’impression ne peuvent pas être reçus</translation>
    </message>
    <message>
        <source>Tarnova found no private folder for print jobs: the folders it uses in the temporary folder and in the runtime folder are missing, not yours or open to others. Printers on the network still find this computer, but their jobs are refused.</source>
        <translation>Tarnova n’a trouvé aucun dossier privé pour les travaux d’impression : les dossiers qu’il utilise dans le dossier temporaire et dans le dossier d’exécution sont absents, ne vous appartiennent pas ou sont ouverts à d’autres. Les imprimantes du réseau trouvent toujours cet ordinateur, mais leurs travaux sont refusés.</translation>
    </message>
</context>
<context>
    <name>ui</name>
    <message>
        <source>1 job in the queue</source>
        <translation>1 travail dans la file</translation>
    </message>
    <message>
        <source>%1 jobs in the queue</source>
        <translation>%1 travaux dans la file</translation>
    </message>
    <message>
        <source>1 kept job</source>
        <translation>1 travail conservé</translation>
    </message>
    <message>
        <source>%1 kept jobs</source>
        <translation>%1 travaux conservés</translation>
    </message>
    <message>
        <source>This desktop has no system tray, so Tarnova keeps this window in place of its tray icon: closing it minimises it.</source>
        <translation>Ce bureau n’a pas de zone de notification : Tarnova garde donc cette fenêtre à la place de son icône. La fermer la réduit.</translation>
    </message>
</context>
<context>
    <name>ui::MainWindow</name>
    <message>
        <source>Quit Tarnova is under Settings…</source>
        <translation>« Quitter Tarnova » se trouve sous « Réglages… ».</translation>
    </message>
    <message>
        <source>Shared printer</source>
        <translation>Imprimante partagée</translation>
    </message>
    <message>
        <source>Status light</source>
        <translation>Voyant d’état</translation>
    </message>
    <message>
        <source>Read the shared printer&apos;s status again</source>
        <translation>Relire l’état de l’imprimante partagée</translation>
    </message>
    <message>
        <source>Stop or restart printing the shared printer&apos;s queue</source>
        <translation>Arrêter ou relancer l’impression de la file de l’imprimante partagée</translation>
    </message>
    <message>
        <source>Cancel the jobs waiting in the shared printer&apos;s queue</source>
        <translation>Annuler les travaux en attente dans la file de l’imprimante partagée</translation>
    </message>
    <message>
        <source>The address other computers print to</source>
        <translation>L’adresse à laquelle les autres ordinateurs impriment</translation>
    </message>
    <message>
        <source>green</source>
        <translation>vert</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>jaune</translation>
    </message>
    <message>
        <source>red</source>
        <translation>rouge</translation>
    </message>
    <message>
        <source>Status: %1 light, %2</source>
        <translation>État : voyant %1, %2</translation>
    </message>
    <message>
        <source>Other computers cannot print here yet: this computer has no network connection.</source>
        <translation>Les autres ordinateurs ne peuvent pas encore imprimer ici : cet ordinateur n’a pas de connexion réseau.</translation>
    </message>
    <message>
        <source>Other computers print here at %1</source>
        <translation>Les autres ordinateurs impriment ici à l’adresse %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>or find it by name as &quot;%1&quot;</source>
        <translation>ou la trouvent par son nom, « %1 »</translation>
    </message>
</context>
<context>
    <name>ui::RecentJobsView</name>
    <message>
        <source>Time</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Heure</translation>
    </message>
    <message>
        <source>Client</source>
        <extracomment>Column header of the job list: the computer that sent the job.</extracomment>
        <translation>Client</translation>
    </message>
    <message>
        <source>Size</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Taille</translation>
    </message>
    <message>
        <source>State</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>État</translation>
    </message>
    <message>
        <source>No print jobs yet</source>
        <translation>Aucun travail d’impression pour l’instant</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Réessayer maintenant</translation>
    </message>
    <message>
        <source>Print anyway</source>
        <translation>Imprimer quand même</translation>
    </message>
    <message>
        <source>Print on %1</source>
        <translation>Imprimer sur %1</translation>
    </message>
    <message>
        <source>the shared printer</source>
        <translation>l&apos;imprimante partagée</translation>
    </message>
    <message>
        <source>Send the selected job, whose printer&apos;s queue is gone, to the printer shared now</source>
        <translation>Envoyer la tâche sélectionnée, dont la file d&apos;attente de l&apos;imprimante n&apos;existe plus, à l&apos;imprimante partagée maintenant</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Recent jobs</source>
        <translation>Travaux récents</translation>
    </message>
    <message>
        <source>Send the selected kept job to the print queue now</source>
        <translation>Envoyer maintenant le travail conservé sélectionné à la file d’impression</translation>
    </message>
    <message>
        <source>Remove the selected kept job without printing it</source>
        <translation>Supprimer le travail conservé sélectionné sans l’imprimer</translation>
    </message>
    <message>
        <source>Send the selected job to the print queue although the app ended before all of it came</source>
        <translation>Envoyer le travail sélectionné à la file d’impression, bien que l’application se soit arrêtée avant de l’avoir reçu en entier</translation>
    </message>
    <message>
        <source>The print jobs received lately, newest first: time, client, size and state. Delete removes a selected kept job; the context menu has more.</source>
        <translation>Les travaux d’impression reçus récemment, du plus récent au plus ancien : heure, client, taille et état. Suppr supprime le travail conservé sélectionné ; le menu contextuel propose d’autres actions.</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Copier l’adresse</translation>
    </message>
</context>
<context>
    <name>ui::SettingsPopover</name>
    <message>
        <source>Off: only computers on this computer&apos;s own networks can print and find the printer. On: any computer that reaches port %1, over a VPN or a router too.</source>
        <translation>Désactivé : seuls les ordinateurs des réseaux de cet ordinateur peuvent imprimer et trouver l’imprimante. Activé : tout ordinateur qui atteint le port %1, y compris par un VPN ou un routeur.</translation>
    </message>
    <message numerus="yes">
        <source>Notify about received jobs (at most one notice every %n seconds)</source>
        <translation>
            <numerusform>Notifier les travaux reçus (au plus une notification par %n seconde)</numerusform>
            <numerusform>Notifier les travaux reçus (au plus une notification toutes les %n secondes)</numerusform>
        </translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Lancer Tarnova à l’ouverture de session</translation>
    </message>
    <message>
        <source>Take print jobs also from computers outside this computer&apos;s own networks</source>
        <translation>Accepter aussi les travaux d’impression des ordinateurs situés hors des réseaux de cet ordinateur</translation>
    </message>
    <message>
        <source>Let computers on this network find the printer by name in their printer dialogs</source>
        <translation>Permettre aux ordinateurs de ce réseau de trouver l’imprimante par son nom dans leur fenêtre d’ajout d’imprimante</translation>
    </message>
    <message>
        <source>Show a notice when a print job has been received</source>
        <translation>Afficher une notification à la réception d’un travail d’impression</translation>
    </message>
    <message>
        <source>Stop sharing the printer and quit Tarnova</source>
        <translation>Arrêter de partager l’imprimante et quitter Tarnova</translation>
    </message>
    <message>
        <source>Close the settings</source>
        <translation>Fermer les réglages</translation>
    </message>
</context>
<context>
    <name>ui::SetupWizard</name>
    <message>
        <source>No printer is shared yet. Connect the printer to this computer by USB and turn it on; once setup is finished, click Tarnova&apos;s icon in the tray and choose the printer in the main window (Refresh Printers looks for it again).

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Aucune imprimante n’est encore partagée. Branchez l’imprimante en USB sur cet ordinateur et allumez-la ; une fois la configuration terminée, cliquez sur l’icône de Tarnova dans la zone de notification et choisissez l’imprimante dans la fenêtre principale (« Actualiser les imprimantes » la recherche à nouveau).

Ensuite, chaque ordinateur qui doit imprimer ici doit ajouter une fois l’imprimante partagée.</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Quitter Tarnova</translation>
    </message>
    <message>
        <source>Go on to choosing the printer to share</source>
        <translation>Passer au choix de l’imprimante à partager</translation>
    </message>
    <message>
        <source>Create a print queue for the chosen printer and share it</source>
        <translation>Créer une file d’impression pour l’imprimante choisie et la partager</translation>
    </message>
    <message>
        <source>See what to enter on the other computers</source>
        <translation>Voir ce qu’il faut saisir sur les autres ordinateurs</translation>
    </message>
    <message>
        <source>Finish the setup; Tarnova stays in the tray</source>
        <translation>Terminer la configuration ; Tarnova reste dans la zone de notification</translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Lancer Tarnova à l’ouverture de session</translation>
    </message>
    <message>
        <source>The USB printers attached to this computer</source>
        <translation>Les imprimantes USB branchées sur cet ordinateur</translation>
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
        <translation>Afficher Tarnova</translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation>Lancer à l’ouverture de session</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Quitter Tarnova</translation>
    </message>
    <message>
        <source>Setup not finished</source>
        <translation>Configuration non terminée</translation>
    </message>
    <message>
        <source>No printer shared</source>
        <translation>Aucune imprimante partagée</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The tray&apos;s status line: a printer&apos;s name, then its state.</extracomment>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Copy Printer Address</source>
        <translation>Copier l’adresse de l’imprimante</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Créer la file</translation>
    </message>
    <message>
        <source>Hide Tarnova</source>
        <translation>Masquer Tarnova</translation>
    </message>
</context>
<context>
    <name>zeroconf::PrinterAnnouncement</name>
    <message>
        <source>Announced as &quot;%1&quot;</source>
        <translation>Annoncée sous le nom « %1 »</translation>
    </message>
    <message>
        <source>Not announced: %1</source>
        <translation>Non annoncée : %1</translation>
    </message>
    <message>
        <source>The printer is not announced on this network (%1), so other computers cannot find it by name in their printer dialog; they need the address above.</source>
        <translation>L’imprimante n’est pas annoncée sur ce réseau (%1) : les autres ordinateurs ne peuvent donc pas la trouver par son nom dans leur fenêtre d’ajout d’imprimante ; il leur faut l’adresse ci-dessus.</translation>
    </message>
</context>
</TS>
