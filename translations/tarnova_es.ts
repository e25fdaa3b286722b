<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Selected printer not connected</source>
        <translation>La impresora seleccionada no está conectada</translation>
    </message>
    <message>
        <source>Please check that the selected printer is connected and turned on and click the refrsh button at the bottom of the window.</source>
        <translation>Compruebe que la impresora seleccionada está conectada y encendida, y pulse el botón de actualizar en la parte inferior de la ventana.</translation>
    </message>
    <message>
        <source>Error Installing Printer</source>
        <translation>Error al instalar la impresora</translation>
    </message>
    <message>
        <source>Error Installing Backend</source>
        <translation>Error al instalar el backend de impresión</translation>
    </message>
</context>
<context>
    <name>ClientInstructions</name>
    <message>
        <source>No network connection was found.

Connect this computer to the network, then add the printer on the other computers as an IP connected printer at this computer&apos;s address and port %1, with the protocol set to HP Jetdirect - Socket.</source>
        <translation>No se ha encontrado ninguna conexión de red.

Conecte este ordenador a la red y, después, añada la impresora en los demás ordenadores como impresora IP en la dirección de este ordenador y el puerto %1, con el protocolo HP Jetdirect - Socket.</translation>
    </message>
    <message>
        <source>When adding the printer select IP connected printer and enter

%1

as the address.
Ensure that the protocol is set to HP Jetdirect - Socket and select the appropriate driver to use.</source>
        <extracomment>The address and port between the two blank lines is filled in.</extracomment>
        <translation>Al añadir la impresora, elija «Impresora IP» e introduzca

%1

como dirección.
Asegúrese de que el protocolo es HP Jetdirect - Socket y elija el controlador adecuado.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Mostrar esta ayuda y salir.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Mostrar la versión y salir.</translation>
    </message>
    <message>
        <source>Shares a USB printer with the computers of the local network, from the tray.
A second start shows the running Tarnova&apos;s window, or its setup window.
Qt&apos;s standard options, such as -platform offscreen, are accepted too.</source>
        <translation>Comparte una impresora USB con los ordenadores de la red local, desde la bandeja del sistema.
Un segundo inicio muestra la ventana de Tarnova en ejecución, o su ventana de configuración.
También se aceptan las opciones estándar de Qt, como -platform offscreen.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Argumento inesperado «%1».</translation>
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
        <translation>Uso compartido de impresoras</translation>
    </message>
    <message>
        <source>Share a USB printer with the computers of the local network</source>
        <comment>the menu entry&apos;s tool tip</comment>
        <translation>Compartir una impresora USB con los ordenadores de la red local</translation>
    </message>
    <message>
        <source>printer;share;USB;network;</source>
        <comment>words the menu&apos;s search finds the program by, each one ended by a semicolon</comment>
        <translation>impresora;compartir;USB;red;</translation>
    </message>
    <message>
        <source>Share a USB printer with the local network</source>
        <comment>the one-line summary in the software centre</comment>
        <translation>Compartir una impresora USB en la red local</translation>
    </message>
</context>
<context>
    <name>IntroWindow</name>
    <message>
        <source>Tarnova Setup</source>
        <translation>Configuración de Tarnova</translation>
    </message>
    <message>
        <source>Welcome to Tarnova</source>
        <translation>Le damos la bienvenida a Tarnova</translation>
    </message>
    <message>
        <source>Tarnova shares the printer attached to this computer by USB with the other computers on your network. Setting it up takes a minute: choose the printer to share, then see what to enter on the other computers.</source>
        <translation>Tarnova comparte la impresora conectada por USB a este ordenador con los demás ordenadores de su red. Configurarlo lleva un minuto: elija la impresora que quiere compartir y vea qué debe introducir en los demás ordenadores.</translation>
    </message>
    <message>
        <source>Get Started</source>
        <translation>Empezar</translation>
    </message>
    <message>
        <source>Choose the printer to share</source>
        <translation>Elija la impresora que quiere compartir</translation>
    </message>
    <message>
        <source>Connect the printer to this computer by USB and turn it on, then choose it below. Tarnova creates a print queue for it, for which you will be asked for an administrator password.</source>
        <translation>Conecte la impresora a este ordenador por USB, enciéndala y elíjala abajo. Tarnova crea una cola de impresión para ella, para lo que se le pedirá una contraseña de administrador.</translation>
    </message>
    <message>
        <source>Printer to share</source>
        <translation>Impresora que compartir</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Look again for printers attached by USB</source>
        <translation>Volver a buscar impresoras conectadas por USB</translation>
    </message>
    <message>
        <source>Share This Printer</source>
        <translation>Compartir esta impresora</translation>
    </message>
    <message>
        <source>Almost done</source>
        <translation>Casi listo</translation>
    </message>
    <message>
        <source>Tarnova now receives print jobs from the other computers on your network and passes them to the printer. It keeps running in the tray; click its icon to see the printer&apos;s status, pause it or clear its queue.

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Tarnova recibe ahora los trabajos de impresión de los demás ordenadores de su red y los pasa a la impresora. Sigue funcionando en la bandeja del sistema; pulse su icono para ver el estado de la impresora, pausarla o vaciar su cola.

A continuación, cada ordenador que deba imprimir aquí tiene que añadir una vez la impresora compartida.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Add the printer on the other computers</source>
        <translation>Añada la impresora en los demás ordenadores</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>Start Tarnova at login</source>
        <translation>Iniciar Tarnova al iniciar sesión</translation>
    </message>
</context>
<context>
    <name>JobNotices</name>
    <message>
        <source>The print scheduler is not running.</source>
        <translation>El servicio de impresión no está en marcha.</translation>
    </message>
    <message>
        <source>The print queue for %1 does not exist.</source>
        <translation>La cola de impresión de %1 no existe.</translation>
    </message>
    <message>
        <source>The print queue for %1 is not accepting jobs.</source>
        <translation>La cola de impresión de %1 no acepta trabajos.</translation>
    </message>
    <message>
        <source>The computer has too many files open.</source>
        <translation>El ordenador tiene demasiados archivos abiertos.</translation>
    </message>
    <message>
        <source>The print command could not be started.</source>
        <translation>No se ha podido iniciar la orden de impresión.</translation>
    </message>
    <message>
        <source>The print system does not answer.</source>
        <translation>El sistema de impresión no responde.</translation>
    </message>
    <message>
        <source>Print job received</source>
        <translation>Trabajo de impresión recibido</translation>
    </message>
    <message>
        <source>%1 for %2.</source>
        <extracomment>A notification&apos;s text: the job&apos;s size, then the printer&apos;s name.</extracomment>
        <translation>%1 para %2.</translation>
    </message>
    <message>
        <source>Print job kept</source>
        <translation>Trabajo de impresión guardado</translation>
    </message>
    <message>
        <source>Tarnova will try again until it prints.</source>
        <translation>Tarnova lo seguirá intentando hasta que se imprima.</translation>
    </message>
    <message>
        <source>A job kept earlier went to %1.</source>
        <translation>Un trabajo guardado antes se ha enviado a %1.</translation>
    </message>
    <message>
        <source>1 more follows.</source>
        <translation>Queda 1 más.</translation>
    </message>
    <message>
        <source>%1 more follow.</source>
        <translation>Quedan %1 más.</translation>
    </message>
    <message>
        <source>Kept print job printed</source>
        <translation>Trabajo guardado impreso</translation>
    </message>
    <message>
        <source>Kept print job removed</source>
        <translation>Trabajo guardado eliminado</translation>
    </message>
    <message>
        <source>A job that could not be printed was removed (%1).</source>
        <translation>Se ha eliminado un trabajo que no se pudo imprimir (%1).</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened</source>
        <translation>No se puede abrir el puerto %1</translation>
    </message>
    <message>
        <source>Port %1 cannot be opened: %2</source>
        <translation>No se puede abrir el puerto %1: %2</translation>
    </message>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>No se pueden recibir trabajos de impresión</translation>
    </message>
    <message>
        <source>The printer is out of paper</source>
        <translation>La impresora no tiene papel</translation>
    </message>
    <message>
        <source>Load paper into %1.</source>
        <translation>Cargue papel en %1.</translation>
    </message>
    <message>
        <source>The printer needs paper</source>
        <translation>La impresora necesita papel</translation>
    </message>
    <message>
        <source>Load the paper the job asks for into %1.</source>
        <translation>Cargue en %1 el papel que pide el trabajo.</translation>
    </message>
    <message>
        <source>Paper is jammed in the printer</source>
        <translation>Hay papel atascado en la impresora</translation>
    </message>
    <message>
        <source>Remove the jammed paper from %1.</source>
        <translation>Retire el papel atascado de %1.</translation>
    </message>
    <message>
        <source>A door of the printer is open</source>
        <translation>Una puerta de la impresora está abierta</translation>
    </message>
    <message>
        <source>Close the doors of %1.</source>
        <translation>Cierre las puertas de %1.</translation>
    </message>
    <message>
        <source>The printer&apos;s cover is open</source>
        <translation>La tapa de la impresora está abierta</translation>
    </message>
    <message>
        <source>Close the cover of %1.</source>
        <translation>Cierre la tapa de %1.</translation>
    </message>
    <message>
        <source>The printer is out of toner</source>
        <translation>La impresora no tiene tóner</translation>
    </message>
    <message>
        <source>Replace the toner of %1.</source>
        <translation>Cambie el tóner de %1.</translation>
    </message>
    <message>
        <source>The printer is out of ink or toner</source>
        <translation>La impresora no tiene tinta o tóner</translation>
    </message>
    <message>
        <source>Replace the empty cartridge of %1.</source>
        <translation>Cambie el cartucho vacío de %1.</translation>
    </message>
    <message>
        <source>The printer is offline</source>
        <translation>La impresora está desconectada</translation>
    </message>
    <message>
        <source>Check that %1 is turned on and connected.</source>
        <translation>Compruebe que %1 está encendida y conectada.</translation>
    </message>
    <message>
        <source>The printer does not answer</source>
        <translation>La impresora no responde</translation>
    </message>
    <message>
        <source>The computer has been trying to reach %1 for a while. Check that it is turned on and connected.</source>
        <translation>El ordenador lleva un rato intentando comunicarse con %1. Compruebe que está encendida y conectada.</translation>
    </message>
    <message>
        <source>The printer&apos;s software is incomplete</source>
        <translation>El software de la impresora está incompleto</translation>
    </message>
    <message>
        <source>The print system lacks a program that jobs for %1 need. Install the printer&apos;s driver again.</source>
        <translation>Al sistema de impresión le falta un programa que necesitan los trabajos para %1. Vuelva a instalar el controlador de la impresora.</translation>
    </message>
    <message>
        <source>A paper tray is missing</source>
        <translation>Falta una bandeja de papel</translation>
    </message>
    <message>
        <source>Put the paper tray back into %1.</source>
        <translation>Vuelva a colocar la bandeja de papel en %1.</translation>
    </message>
    <message>
        <source>The output tray is full</source>
        <translation>La bandeja de salida está llena</translation>
    </message>
    <message>
        <source>Take the printed paper out of %1.</source>
        <translation>Retire el papel impreso de %1.</translation>
    </message>
    <message>
        <source>Printer resumed</source>
        <translation>Impresora reanudada</translation>
    </message>
    <message>
        <source>%1 is connected again: its queue, stopped after a printer error, prints again.</source>
        <translation>%1 vuelve a estar conectada: su cola, detenida tras un error de la impresora, imprime de nuevo.</translation>
    </message>
    <message>
        <source>Print queue missing</source>
        <translation>Falta la cola de impresión</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Crear cola</translation>
    </message>
    <message>
        <source>Jobs for it are kept until the queue is created.</source>
        <translation>Los trabajos para ella se conservan hasta que se cree la cola.</translation>
    </message>
    <message>
        <source>The kept job is sent to the printer again.</source>
        <translation>El trabajo guardado se envía de nuevo a la impresora.</translation>
    </message>
    <message>
        <source>The kept job was not tried again: another try is under way, or it is no longer kept.</source>
        <translation>El trabajo guardado no se ha vuelto a intentar: ya hay otro intento en curso o ya no está guardado.</translation>
    </message>
</context>
<context>
    <name>JobState</name>
    <message>
        <source>receiving</source>
        <translation>recibiendo</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>esperando</translation>
    </message>
    <message>
        <source>handed over</source>
        <translation>entregado</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>en cola</translation>
    </message>
    <message>
        <source>held</source>
        <translation>retenido</translation>
    </message>
    <message>
        <source>printing</source>
        <translation>imprimiendo</translation>
    </message>
    <message>
        <source>printed</source>
        <translation>impreso</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>cancelado</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>detenido</translation>
    </message>
    <message>
        <source>aborted</source>
        <translation>abortado</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>guardado</translation>
    </message>
    <message>
        <source>dropped</source>
        <translation>descartado</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>rechazado</translation>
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
        <translation>Impresora compartida</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Ajustes…</translation>
    </message>
    <message>
        <source>Start at login, quit</source>
        <translation>Inicio al iniciar sesión, salir</translation>
    </message>
    <message>
        <source>The USB printer that is shared with the network</source>
        <translation>La impresora USB que se comparte con la red</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Estado:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>Refresh Status</source>
        <translation>Actualizar estado</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Pausar impresora</translation>
    </message>
    <message>
        <source>Clear Queue</source>
        <translation>Vaciar cola</translation>
    </message>
    <message>
        <source>Refresh Printers</source>
        <translation>Actualizar impresoras</translation>
    </message>
    <message>
        <source>Look for USB printers again</source>
        <translation>Volver a buscar impresoras USB</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Crear cola</translation>
    </message>
    <message>
        <source>Create the print queue of the shared printer again</source>
        <translation>Volver a crear la cola de impresión de la impresora compartida</translation>
    </message>
    <message>
        <source>How other computers print here</source>
        <translation>Cómo imprimen aquí los demás ordenadores</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Copiar dirección</translation>
    </message>
    <message>
        <source>Copy the address other computers print to</source>
        <translation>Copiar la dirección a la que imprimen los demás ordenadores</translation>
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
        <translation>No hay impresoras disponibles</translation>
    </message>
</context>
<context>
    <name>PrinterState</name>
    <message>
        <source>Idle</source>
        <translation>Inactiva</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Desconectada</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Imprimiendo</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>Print service not running</source>
        <translation>El servicio de impresión no está en marcha</translation>
    </message>
    <message>
        <source>Queue missing</source>
        <translation>Falta la cola</translation>
    </message>
    <message>
        <source>Held</source>
        <translation>Trabajos retenidos</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Detenida</translation>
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
        <translation>Reanudar impresora</translation>
    </message>
    <message>
        <source>Pause Printer</source>
        <translation>Pausar impresora</translation>
    </message>
    <message>
        <source>No jobs to clear.</source>
        <translation>No hay trabajos que eliminar.</translation>
    </message>
    <message>
        <source>Cleared 1 job from the queue.</source>
        <translation>Se ha eliminado 1 trabajo de la cola.</translation>
    </message>
    <message>
        <source>Cleared %1 jobs from the queue.</source>
        <translation>Se han eliminado %1 trabajos de la cola.</translation>
    </message>
    <message>
        <source>The queue of %1 is in place.</source>
        <translation>La cola de impresión de %1 está lista.</translation>
    </message>
    <message>
        <source>The queue of %1 was not created.</source>
        <translation>No se ha creado la cola de impresión de %1.</translation>
    </message>
</context>
<context>
    <name>RecentJobs</name>
    <message>
        <source>unknown client</source>
        <translation>cliente desconocido</translation>
    </message>
    <message>
        <source>next try at %1</source>
        <extracomment>After a kept job&apos;s state in the job list: when it is sent to the printer again.</extracomment>
        <translation>próximo intento a las %1</translation>
    </message>
</context>
<context>
    <name>ServiceRecord</name>
    <message>
        <source>Computers on this network can also find the printer in their printer dialog as &quot;%1&quot;.</source>
        <translation>Los ordenadores de esta red también pueden encontrar la impresora en su diálogo de impresoras como «%1».</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Start at login</source>
        <translation>Iniciar al iniciar sesión</translation>
    </message>
    <message>
        <source>Accept print jobs from other networks</source>
        <translation>Aceptar trabajos de otras redes</translation>
    </message>
    <message>
        <source>Announce on the local network</source>
        <translation>Anunciar en la red local</translation>
    </message>
    <message>
        <source>Notify about each received job</source>
        <translation type="vanished">Avisar de cada trabajo recibido</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Salir de Tarnova</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Notify about received jobs (at most one notice every 5 seconds)</source>
        <translation>Avisar de los trabajos recibidos (como mucho un aviso cada 5 segundos)</translation>
    </message>
</context>
<context>
    <name>StartAtLogin</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>jobs</name>
    <message>
        <source>%1 stopped printing.</source>
        <translation>%1 ha dejado de imprimir.</translation>
    </message>
    <message>
        <source>%1 stopped printing: %2.</source>
        <translation>%1 ha dejado de imprimir: %2.</translation>
    </message>
    <message>
        <source> Jobs wait in its queue until it is resumed.</source>
        <translation> Los trabajos esperan en su cola hasta que se reanude.</translation>
    </message>
    <message>
        <source>Printing stopped</source>
        <translation>Impresión detenida</translation>
    </message>
    <message>
        <source>Printing again</source>
        <translation>Impresión reanudada</translation>
    </message>
    <message>
        <source>%1 prints again.</source>
        <translation>%1 vuelve a imprimir.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Print jobs cannot be received</source>
        <translation>No se pueden recibir trabajos de impresión</translation>
    </message>
    <message>
        <source>Tarnova found no private folder for print jobs: the folders it uses in the temporary folder and in the runtime folder are missing, not yours or open to others. Printers on the network still find this computer, but their jobs are refused.</source>
        <translation>Tarnova no ha encontrado ninguna carpeta privada para los trabajos de impresión: las carpetas que usa en la carpeta temporal y en la carpeta de ejecución faltan, no son suyas o están abiertas a otros usuarios. Las impresoras de la red siguen encontrando este ordenador, pero sus trabajos se rechazan.</translation>
    </message>
</context>
<context>
    <name>ui</name>
    <message>
        <source>1 job in the queue</source>
        <translation>1 trabajo en la cola</translation>
    </message>
    <message>
        <source>%1 jobs in the queue</source>
        <translation>%1 trabajos en la cola</translation>
    </message>
    <message>
        <source>1 kept job</source>
        <translation>1 trabajo guardado</translation>
    </message>
    <message>
        <source>%1 kept jobs</source>
        <translation>%1 trabajos guardados</translation>
    </message>
    <message>
        <source>This desktop has no system tray, so Tarnova keeps this window in place of its tray icon: closing it minimises it.</source>
        <translation>Este escritorio no tiene bandeja del sistema, así que Tarnova mantiene esta ventana en lugar de su icono: al cerrarla, se minimiza.</translation>
    </message>
</context>
<context>
    <name>ui::MainWindow</name>
    <message>
        <source>Quit Tarnova is under Settings…</source>
        <translation>«Salir de Tarnova» está en «Ajustes…».</translation>
    </message>
    <message>
        <source>Shared printer</source>
        <translation>Impresora compartida</translation>
    </message>
    <message>
        <source>Status light</source>
        <translation>Luz de estado</translation>
    </message>
    <message>
        <source>Read the shared printer&apos;s status again</source>
        <translation>Volver a leer el estado de la impresora compartida</translation>
    </message>
    <message>
        <source>Stop or restart printing the shared printer&apos;s queue</source>
        <translation>Detener o reanudar la impresión de la cola de la impresora compartida</translation>
    </message>
    <message>
        <source>Cancel the jobs waiting in the shared printer&apos;s queue</source>
        <translation>Cancelar los trabajos que esperan en la cola de la impresora compartida</translation>
    </message>
    <message>
        <source>The address other computers print to</source>
        <translation>La dirección a la que imprimen los demás ordenadores</translation>
    </message>
    <message>
        <source>green</source>
        <translation>verde</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>amarilla</translation>
    </message>
    <message>
        <source>red</source>
        <translation>roja</translation>
    </message>
    <message>
        <source>Status: %1 light, %2</source>
        <translation>Estado: luz %1, %2</translation>
    </message>
    <message>
        <source>Other computers cannot print here yet: this computer has no network connection.</source>
        <translation>Los demás ordenadores aún no pueden imprimir aquí: este ordenador no tiene conexión de red.</translation>
    </message>
    <message>
        <source>Other computers print here at %1</source>
        <translation>Los demás ordenadores imprimen aquí en %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>or find it by name as &quot;%1&quot;</source>
        <translation>o la encuentran por su nombre, «%1»</translation>
    </message>
</context>
<context>
    <name>ui::RecentJobsView</name>
    <message>
        <source>Time</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Hora</translation>
    </message>
    <message>
        <source>Client</source>
        <extracomment>Column header of the job list: the computer that sent the job.</extracomment>
        <translation>Cliente</translation>
    </message>
    <message>
        <source>Size</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>State</source>
        <extracomment>Column header of the job list.</extracomment>
        <translation>Estado</translation>
    </message>
    <message>
        <source>No print jobs yet</source>
        <translation>Aún no hay trabajos de impresión</translation>
    </message>
    <message>
        <source>Retry now</source>
        <translation>Reintentar ahora</translation>
    </message>
    <message>
        <source>Print anyway</source>
        <translation>Imprimir de todos modos</translation>
    </message>
    <message>
        <source>Print on %1</source>
        <translation>Imprimir en %1</translation>
    </message>
    <message>
        <source>the shared printer</source>
        <translation>la impresora compartida</translation>
    </message>
    <message>
        <source>Send the selected job, whose printer&apos;s queue is gone, to the printer shared now</source>
        <translation>Enviar el trabajo seleccionado, cuya cola de impresora ya no existe, a la impresora compartida ahora</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Recent jobs</source>
        <translation>Trabajos recientes</translation>
    </message>
    <message>
        <source>Send the selected kept job to the print queue now</source>
        <translation>Enviar ahora el trabajo guardado seleccionado a la cola de impresión</translation>
    </message>
    <message>
        <source>Remove the selected kept job without printing it</source>
        <translation>Eliminar el trabajo guardado seleccionado sin imprimirlo</translation>
    </message>
    <message>
        <source>Send the selected job to the print queue although the app ended before all of it came</source>
        <translation>Enviar el trabajo seleccionado a la cola de impresión aunque la aplicación se cerró antes de recibirlo entero</translation>
    </message>
    <message>
        <source>The print jobs received lately, newest first: time, client, size and state. Delete removes a selected kept job; the context menu has more.</source>
        <translation>Los trabajos de impresión recibidos últimamente, del más reciente al más antiguo: hora, cliente, tamaño y estado. Supr elimina el trabajo guardado seleccionado; el menú contextual ofrece más opciones.</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Copiar dirección</translation>
    </message>
</context>
<context>
    <name>ui::SettingsPopover</name>
    <message>
        <source>Off: only computers on this computer&apos;s own networks can print and find the printer. On: any computer that reaches port %1, over a VPN or a router too.</source>
        <translation>Desactivado: solo los ordenadores de las redes de este ordenador pueden imprimir y encontrar la impresora. Activado: cualquier ordenador que llegue al puerto %1, también a través de una VPN o un router.</translation>
    </message>
    <message numerus="yes">
        <source>Notify about received jobs (at most one notice every %n seconds)</source>
        <translation>
            <numerusform>Avisar de los trabajos recibidos (como mucho un aviso cada %n segundo)</numerusform>
            <numerusform>Avisar de los trabajos recibidos (como mucho un aviso cada %n segundos)</numerusform>
        </translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Iniciar Tarnova al iniciar sesión</translation>
    </message>
    <message>
        <source>Take print jobs also from computers outside this computer&apos;s own networks</source>
        <translation>Aceptar también trabajos de impresión de ordenadores de fuera de las redes de este ordenador</translation>
    </message>
    <message>
        <source>Let computers on this network find the printer by name in their printer dialogs</source>
        <translation>Permitir que los ordenadores de esta red encuentren la impresora por su nombre en sus diálogos de impresoras</translation>
    </message>
    <message>
        <source>Show a notice when a print job has been received</source>
        <translation>Mostrar un aviso cuando se haya recibido un trabajo de impresión</translation>
    </message>
    <message>
        <source>Stop sharing the printer and quit Tarnova</source>
        <translation>Dejar de compartir la impresora y salir de Tarnova</translation>
    </message>
    <message>
        <source>Close the settings</source>
        <translation>Cerrar los ajustes</translation>
    </message>
</context>
<context>
    <name>ui::SetupWizard</name>
    <message>
        <source>No printer is shared yet. Connect the printer to this computer by USB and turn it on; once setup is finished, click Tarnova&apos;s icon in the tray and choose the printer in the main window (Refresh Printers looks for it again).

Next, each computer that should print here needs the shared printer added once.</source>
        <translation>Todavía no se comparte ninguna impresora. Conecte la impresora a este ordenador por USB y enciéndala; al terminar la configuración, pulse el icono de Tarnova en la bandeja del sistema y elija la impresora en la ventana principal («Actualizar impresoras» la vuelve a buscar).

A continuación, cada ordenador que deba imprimir aquí tiene que añadir una vez la impresora compartida.</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Salir de Tarnova</translation>
    </message>
    <message>
        <source>Go on to choosing the printer to share</source>
        <translation>Pasar a elegir la impresora que quiere compartir</translation>
    </message>
    <message>
        <source>Create a print queue for the chosen printer and share it</source>
        <translation>Crear una cola de impresión para la impresora elegida y compartirla</translation>
    </message>
    <message>
        <source>See what to enter on the other computers</source>
        <translation>Ver qué hay que introducir en los demás ordenadores</translation>
    </message>
    <message>
        <source>Finish the setup; Tarnova stays in the tray</source>
        <translation>Terminar la configuración; Tarnova se queda en la bandeja del sistema</translation>
    </message>
    <message>
        <source>Start Tarnova when you log in</source>
        <translation>Iniciar Tarnova al iniciar sesión</translation>
    </message>
    <message>
        <source>The USB printers attached to this computer</source>
        <translation>Las impresoras USB conectadas a este ordenador</translation>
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
        <translation>Mostrar Tarnova</translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation>Iniciar al iniciar sesión</translation>
    </message>
    <message>
        <source>Quit Tarnova</source>
        <translation>Salir de Tarnova</translation>
    </message>
    <message>
        <source>Setup not finished</source>
        <translation>Configuración sin terminar</translation>
    </message>
    <message>
        <source>No printer shared</source>
        <translation>No se comparte ninguna impresora</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The tray&apos;s status line: a printer&apos;s name, then its state.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Copy Printer Address</source>
        <translation>Copiar dirección de la impresora</translation>
    </message>
    <message>
        <source>Create Queue</source>
        <translation>Crear cola</translation>
    </message>
    <message>
        <source>Hide Tarnova</source>
        <translation>Ocultar Tarnova</translation>
    </message>
</context>
<context>
    <name>zeroconf::PrinterAnnouncement</name>
    <message>
        <source>Announced as &quot;%1&quot;</source>
        <translation>Anunciada como «%1»</translation>
    </message>
    <message>
        <source>Not announced: %1</source>
        <translation>No anunciada: %1</translation>
    </message>
    <message>
        <source>The printer is not announced on this network (%1), so other computers cannot find it by name in their printer dialog; they need the address above.</source>
        <translation>La impresora no se anuncia en esta red (%1), así que los demás ordenadores no pueden encontrarla por su nombre en su diálogo de impresoras; necesitan la dirección de arriba.</translation>
    </message>
</context>
</TS>
