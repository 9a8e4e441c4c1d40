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
    <message>
        <source>Teenuse objektide nimekiri on üle piiri: %1 objekti ja %2 baiti, lubatud kuni %3 objekti ja %4 baiti</source>
        <translation>The service&apos;s object list is beyond its cap: %1 objects and %2 bytes, at most %3 objects and %4 bytes allowed</translation>
    </message>
    <message>
        <source>Teenuse teateid kogunes üle piiri: %1 baiti ootel, lubatud kuni %2</source>
        <translation>The service&apos;s messages piled up beyond their cap: %1 bytes waiting, at most %2 allowed</translation>
    </message>
    <message>
        <source>Teenuse logisündmus on üle piiri: %1 baiti, lubatud kuni %2</source>
        <translation>A log event of the service is beyond its cap: %1 bytes, at most %2 allowed</translation>
    </message>
    <message>
        <source>Eesnimi</source>
        <translation>First name</translation>
    </message>
    <message>
        <source>Perenimi</source>
        <translation>Last name</translation>
    </message>
    <message>
        <source>E-post</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Telefon</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Amet</source>
        <translation>Occupation</translation>
    </message>
    <message>
        <source>Töötaja number</source>
        <translation>Employee number</translation>
    </message>
    <message>
        <source>Teenus %1 ei räägi krüpteeritult (TLS): see on vanem või võõras teenus. Parooli ei saadetud.</source>
        <translation>The service %1 does not speak encrypted (TLS): it is an older or a foreign service. The password was not sent.</translation>
    </message>
    <message>
        <source>Krüpteeritud ühendus teenusega %1 ei õnnestunud: %2</source>
        <translation>The encrypted connection to the service %1 failed: %2</translation>
    </message>
    <message>
        <source>Teenus %1 esitas sertifikaadi sõrmejäljega %2, oodati %3. Parooli ei saadetud.</source>
        <translation>The service %1 presented a certificate with the fingerprint %2; %3 was expected. The password was not sent.</translation>
    </message>
    <message>
        <source>Teenuse %1 sertifikaati pole millegagi võrrelda. Parooli ei saadetud.</source>
        <translation>There is nothing to check the certificate of the service %1 against. The password was not sent.</translation>
    </message>
    <message>
        <source>Teenuse %1 sertifikaat on muutunud: usaldatud sõrmejälg %2, nüüd esitatud %3. Parooli ei saadetud. Kui teenuse sertifikaat uuendati teadlikult, unusta vana: veskora-client --forget-server %1 (või kustuta seadetest kirje %4); muidu võib keegi teenuseks teeselda.</source>
        <translation>The certificate of the service %1 has changed: trusted fingerprint %2, now presented %3. The password was not sent. If the service&apos;s certificate was renewed on purpose, forget the old one: veskora-client --forget-server %1 (or delete the settings entry %4); otherwise someone may be posing as the service.</translation>
    </message>
    <message>
        <source>Teenus %1 on sellele tööjaamale uus; selle sertifikaadi sõrmejälg on %2. Võrdle seda teenuse omaga (access-service --site FILE --fingerprint) ja käivita tööjaam võtmega --fingerprint %2. Parooli ei saadetud.</source>
        <translation>The service %1 is new to this workstation; the fingerprint of its certificate is %2. Compare it with the service&apos;s own (access-service --site FILE --fingerprint) and start the workstation with --fingerprint %2. The password was not sent.</translation>
    </message>
    <message>
        <source>Teenust %1 (sertifikaadi sõrmejälg %2) ei usaldatud. Parooli ei saadetud.</source>
        <translation>The service %1 (certificate fingerprint %2) was not trusted. The password was not sent.</translation>
    </message>
    <message>
        <source>Teenusega %1 ühendutakse esimest korda. Selle sertifikaadi SHA-256 sõrmejälg on

%2

Võrdle seda sõrmejäljega, mille teenuse haldaja näeb käsuga access-service --site FILE --fingerprint. Kas usaldad seda teenust?</source>
        <translation>This is the first connection to the service %1. The SHA-256 fingerprint of its certificate is

%2

Compare it with the fingerprint the service&apos;s administrator sees with access-service --site FILE --fingerprint. Do you trust this service?</translation>
    </message>
</context>
<context>
    <name>TActivityLogModel</name>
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
        <source>Suund</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Kasutaja ID</source>
        <translation>User ID</translation>
    </message>
    <message>
        <source>Kirje ID</source>
        <translation>Record ID</translation>
    </message>
    <message>
        <source>Komponent</source>
        <translation>Component</translation>
    </message>
</context>
<context>
    <name>TActivityLogView</name>
    <message>
        <source>Tühjenda filter</source>
        <translation>Clear filter</translation>
    </message>
    <message>
        <source>Filtreeritud: %1</source>
        <translation>Filtered: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Sündmused:</source>
        <translation>Events:</translation>
    </message>
    <message>
        <source>Kõik sündmused</source>
        <translation>All events</translation>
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
    <name>TDepartmentDialog</name>
    <message>
        <source>Uus osakond</source>
        <translation>New department</translation>
    </message>
    <message>
        <source>Osakonna nime muutmine</source>
        <translation>Rename department</translation>
    </message>
    <message>
        <source>Nimi:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Osakonna nimi ei tohi olla tühi.</source>
        <translation>The department name must not be empty.</translation>
    </message>
    <message>
        <source>Osakond &quot;%1&quot; on juba olemas.</source>
        <translation>Department &quot;%1&quot; already exists.</translation>
    </message>
</context>
<context>
    <name>TLoginDialog</name>
    <message>
        <source>Sisselogimine</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Teenus:</source>
        <translation>Service:</translation>
    </message>
    <message>
        <source>Kasutaja:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Parool:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Logi sisse</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Sisesta parool</source>
        <translation>Enter the password</translation>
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
        <source>Sündmuste logi</source>
        <translation>Event log</translation>
    </message>
    <message>
        <source>Kaardid</source>
        <translation>Maps</translation>
    </message>
    <message>
        <source>Logi kirjet %1 logis enam ei näidata</source>
        <translation>The log no longer shows record %1</translation>
    </message>
</context>
<context>
    <name>TMapDoorList</name>
    <message>
        <source>Kaardi uksed</source>
        <translation>Doors of the map</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>TMapPanel</name>
    <message>
        <source>Kujundusrežiim</source>
        <translation>Design mode</translation>
    </message>
    <message>
        <source>Kaardi joonistamine ja muutmine</source>
        <translation>Drawing and changing the map</translation>
    </message>
    <message>
        <source>Salvesta kaart</source>
        <translation>Save map</translation>
    </message>
    <message>
        <source>Vali korruseplaan...</source>
        <translation>Choose floor plan...</translation>
    </message>
    <message>
        <source>Kaardi taustapilt (PNG, JPEG või SVG)</source>
        <translation>The map&apos;s background picture (PNG, JPEG or SVG)</translation>
    </message>
    <message>
        <source>Kustuta objekt</source>
        <translation>Delete object</translation>
    </message>
    <message>
        <source>Valik</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Objektide valimine ja liigutamine</source>
        <translation>Selecting and moving objects</translation>
    </message>
    <message>
        <source>Uus kaart...</source>
        <translation>New map...</translation>
    </message>
    <message>
        <source>Ava kaart</source>
        <translation>Open map</translation>
    </message>
    <message>
        <source>Nimeta ümber...</source>
        <translation>Rename...</translation>
    </message>
    <message>
        <source>Kustuta kaart</source>
        <translation>Delete map</translation>
    </message>
    <message>
        <source>Värskenda nimekirja</source>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>Suurenda</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Vähenda</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Sobita aknasse</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>Teenusega ühendus puudub</source>
        <translation>No connection to the service</translation>
    </message>
    <message>
        <source>Kaarti &quot;%1&quot; ei saa avada: %2</source>
        <translation>The map &quot;%1&quot; cannot be opened: %2</translation>
    </message>
    <message>
        <source>Uus kaart</source>
        <translation>New map</translation>
    </message>
    <message>
        <source>Kaardid</source>
        <translation>Maps</translation>
    </message>
    <message>
        <source>Kaardil &quot;%1&quot; on salvestamata muudatusi. Kas salvestada?</source>
        <translation>The map &quot;%1&quot; has unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>Vali korruseplaan</source>
        <translation>Choose floor plan</translation>
    </message>
    <message>
        <source>Pildid (*.png *.jpg *.jpeg *.svg);;Kõik failid (*)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.svg);;All files (*)</translation>
    </message>
    <message>
        <source>Kaardi nimi:</source>
        <translation>Map name:</translation>
    </message>
    <message>
        <source>Nimeta ümber</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Kas kustutada kaart &quot;%1&quot;?</source>
        <translation>Delete the map &quot;%1&quot;?</translation>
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
        <source>Seotud sõlm:</source>
        <translation>Linked node:</translation>
    </message>
    <message>
        <source>Uksed:</source>
        <translation>Doors:</translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Sulge teade</source>
        <translation>Close the notice</translation>
    </message>
    <message>
        <source>Uks „%1“ on häires kaardil „%2“.</source>
        <translation>Door “%1” is in alarm on map “%2”.</translation>
    </message>
    <message>
        <source>(sidumata)</source>
        <translation>(not linked)</translation>
    </message>
    <message>
        <source>Objekt %1</source>
        <translation>Object %1</translation>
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
    <message>
        <source>(puudub)</source>
        <translation>(none)</translation>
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
    <message>
        <source>Lisa osakond...</source>
        <translation>Add department...</translation>
    </message>
    <message>
        <source>Muuda nime...</source>
        <translation>Rename...</translation>
    </message>
    <message>
        <source>Osakonnad</source>
        <translation>Departments</translation>
    </message>
</context>
</TS>
