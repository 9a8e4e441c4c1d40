<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>HostTexts</name>
    <message>
        <source>Teenus keeldus ühendusest</source>
        <translation>The service refused the connection</translation>
    </message>
    <message>
        <source>Teenus sulges ühenduse</source>
        <translation>The service closed the connection</translation>
    </message>
    <message>
        <source>Teenuse masinat ei leitud</source>
        <translation>The service host was not found</translation>
    </message>
    <message>
        <source>Võrgu kasutamine on keelatud</source>
        <translation>Network access is denied</translation>
    </message>
    <message>
        <source>Võrguühenduseks ei jätku ressursse</source>
        <translation>Not enough resources for the network connection</translation>
    </message>
    <message>
        <source>Ühendus aegus</source>
        <translation>The connection timed out</translation>
    </message>
    <message>
        <source>Võrgu viga</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>Võrk ei toeta seda ühendust</source>
        <translation>The network does not support this connection</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Nimi</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kasutajagrupp</source>
        <translation>User group</translation>
    </message>
    <message>
        <source>Osakond</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Kehtib</source>
        <translation>Valid</translation>
    </message>
    <message>
        <source>Kirjeldus</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Võrgu viga (kood %1)</source>
        <translation>Network error (code %1)</translation>
    </message>
    <message>
        <source>Teenusega ühendus puudub</source>
        <translation>No connection to the service</translation>
    </message>
    <message>
        <source>Teenus ei vastanud %1 ms jooksul</source>
        <translation>The service did not respond within %1 ms</translation>
    </message>
    <message>
        <source>Teenuselt tulid vigased andmed: %1</source>
        <translation>Invalid data received from the service: %1</translation>
    </message>
    <message>
        <source>Jah</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Ei</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>TActivityLogView</name>
    <message>
        <source>Tühjenda filter</source>
        <translation>Clear filter</translation>
    </message>
    <message>
        <source>Aeg</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Sündmus</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Objekt</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>Tekst</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Kaart</source>
        <translation>Card</translation>
    </message>
    <message>
        <source>Filtreeritud: %1</source>
        <translation>Filtered: %1</translation>
    </message>
</context>
<context>
    <name>TClientHost</name>
    <message>
        <source>Lisamoodul %1 ebaõnnestus: %2</source>
        <translation>Plug-in %1 failed: %2</translation>
    </message>
    <message>
        <source>Ühendatud: %1@%2:%3</source>
        <translation>Connected: %1@%2:%3</translation>
    </message>
    <message>
        <source>Ühendan: %1:%2</source>
        <translation>Connecting: %1:%2</translation>
    </message>
    <message>
        <source>Ühendus puudub</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Ühendus puudub: %1</source>
        <translation>Not connected: %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Katkesta</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TMainWindow</name>
    <message>
        <source>Seaded...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>Välju</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Objekt</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>Toimingud</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Põhiriba</source>
        <translation>Main toolbar</translation>
    </message>
    <message>
        <source>Kasutajad</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Joonistamine</source>
        <translation>Drawing</translation>
    </message>
    <message>
        <source>Joonistusvahendid</source>
        <translation>Drawing tools</translation>
    </message>
    <message>
        <source>Paneeli toimingud</source>
        <translation>Panel actions</translation>
    </message>
    <message>
        <source>Sündmuste logi</source>
        <translation>Event log</translation>
    </message>
</context>
<context>
    <name>TMessageBoxes</name>
    <message>
        <source>Jah</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Jah kõigile</source>
        <translation>Yes to All</translation>
    </message>
    <message>
        <source>Ei</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Ei kõigile</source>
        <translation>No to All</translation>
    </message>
    <message>
        <source>Katkesta</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TSettingsWindow</name>
    <message>
        <source>Seaded</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Salvesta</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TUserEditor</name>
    <message>
        <source>Üldine</source>
        <translation>General</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Katkesta</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Kasutajagrupp: %1</source>
        <translation>User group: %1</translation>
    </message>
    <message>
        <source>Kasutajagrupp: uus</source>
        <translation>User group: new</translation>
    </message>
    <message>
        <source>Kasutaja: %1</source>
        <translation>User: %1</translation>
    </message>
    <message>
        <source>Kasutaja: uus</source>
        <translation>User: new</translation>
    </message>
    <message>
        <source>pp.kk.aaaa</source>
        <translation>dd.mm.yyyy</translation>
    </message>
    <message>
        <source>Kasutajagrupid:</source>
        <translation>User groups:</translation>
    </message>
    <message>
        <source>Kasutajate tabel pole laaditud, kirjet ei saa salvestada.</source>
        <translation>The users table is not loaded; the record cannot be saved.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; ei ole kuupäev (pp.kk.aaaa).</source>
        <translation>%1: &quot;%2&quot; is not a date (dd.mm.yyyy).</translation>
    </message>
    <message>
        <source>Kas salvestada muudatused?</source>
        <translation>Save the changes?</translation>
    </message>
</context>
<context>
    <name>TUsersView</name>
    <message>
        <source>Kasutajad</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Kasutajagrupid</source>
        <translation>User groups</translation>
    </message>
</context>
</TS>
