<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>AccessEventAnalysis</name>
    <message>
        <source>Kasutaja kehtib</source>
        <translation>The user is valid</translation>
    </message>
    <message>
        <source>Kasutaja ei kehti</source>
        <translation>The user is not valid</translation>
    </message>
    <message>
        <source>Läbipääsukaarti ei leitud</source>
        <translation>The access card was not found</translation>
    </message>
    <message>
        <source>Läbipääsukaart lubatud</source>
        <translation>The access card is allowed</translation>
    </message>
    <message>
        <source>Läbipääsukaart keelatud</source>
        <translation>The access card is denied</translation>
    </message>
    <message>
        <source>Läbipääsukaardil ei ole ajalist piirangut</source>
        <translation>The access card has no validity period</translation>
    </message>
    <message>
        <source>Läbipääsukaart ei ole aegunud</source>
        <translation>The access card has not expired</translation>
    </message>
    <message>
        <source>Läbipääsukaart on aegunud</source>
        <translation>The access card has expired</translation>
    </message>
    <message>
        <source>Uks keelatud grupiväliselt</source>
        <translation>The door is denied outside the groups</translation>
    </message>
    <message>
        <source>Uks lubatud grupiväliselt</source>
        <translation>The door is allowed outside the groups</translation>
    </message>
    <message>
        <source>Sündmuse aeg ukse grupivälise õiguse ajatsoonis</source>
        <translation>The event time is in the timezone of the door&apos;s outside-group privilege</translation>
    </message>
    <message>
        <source>Sündmuse aeg väljaspool ukse grupivälise õiguse ajatsooni</source>
        <translation>The event time is outside the timezone of the door&apos;s outside-group privilege</translation>
    </message>
    <message>
        <source>Läbipääsukaardil ei ole grupivälist õigust uksele</source>
        <translation>The access card has no outside-group privilege on the door</translation>
    </message>
    <message>
        <source>Ükski grupp ei luba ust</source>
        <translation>No group allows the door</translation>
    </message>
    <message>
        <source>Ukse grupp lubab läbipääsu välja arvatud pühade ajal</source>
        <translation>The door&apos;s group allows passage except on holidays</translation>
    </message>
    <message>
        <source>Sündmuse ajal oli püha</source>
        <translation>The event was on a holiday</translation>
    </message>
    <message>
        <source>Sündmuse ajal ei olnud püha</source>
        <translation>The event was not on a holiday</translation>
    </message>
    <message>
        <source>Ukse grupp lubab läbipääsu</source>
        <translation>The door&apos;s group allows passage</translation>
    </message>
    <message>
        <source>Sündmuse aeg ukse grupi ajatsoonis</source>
        <translation>The event time is in the door group&apos;s timezone</translation>
    </message>
    <message>
        <source>Sündmuse aeg väljaspool ukse grupi ajatsooni</source>
        <translation>The event time is outside the door group&apos;s timezone</translation>
    </message>
    <message>
        <source>Logi kirje ei eksisteeri enam!</source>
        <translation>The log record no longer exists!</translation>
    </message>
</context>
<context>
    <name>AccessEventTexts</name>
    <message>
        <source>Sisse</source>
        <translation>In</translation>
    </message>
    <message>
        <source>Välja</source>
        <translation>Out</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs lubatud</source>
        <translation>Card %s: access granted</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs keelatud, väljaspool lubatud aega</source>
        <translation>Card %s: access denied, outside the allowed time</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs keelatud, uks ei ole lubatud</source>
        <translation>Card %s: access denied, door not allowed</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs keelatud, kaart või kasutaja ei kehti</source>
        <translation>Card %s: access denied, card or user not valid</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs lubatud grupiväliselt</source>
        <translation>Card %s: access granted outside the groups</translation>
    </message>
    <message>
        <source>Kaart %s: tundmatu kaart</source>
        <translation>Card %s: unknown card</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs keelatud, vale PIN-kood</source>
        <translation>Card %s: access denied, wrong PIN code</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs keelatud, tagasipääsu keeld</source>
        <translation>Card %s: access denied, anti-passback</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs lubatud kaardi ja PIN-koodiga</source>
        <translation>Card %s: access granted with card and PIN code</translation>
    </message>
    <message>
        <source>Kaart %s: valvuri ringkäik</source>
        <translation>Card %s: guard tour</translation>
    </message>
    <message>
        <source>Kaart %s: sundkood</source>
        <translation>Card %s: duress code</translation>
    </message>
    <message>
        <source>Kaart %s: läbipääs lubatud, uks jäi avamata</source>
        <translation>Card %s: access granted, door not opened</translation>
    </message>
    <message>
        <source>Uks %s avati väljumisnupust</source>
        <translation>Door %s opened by the exit button</translation>
    </message>
    <message>
        <source>Uks avati jõuga: %s</source>
        <translation>Door forced open: %s</translation>
    </message>
    <message>
        <source>Uks %s jäi liiga kauaks lahti</source>
        <translation>Door %s held open too long</translation>
    </message>
    <message>
        <source>Uks %s: valve sisse lülitatud</source>
        <translation>Door %s: alarm armed</translation>
    </message>
    <message>
        <source>Kaart %s: valve välja lülitatud</source>
        <translation>Card %s: alarm disarmed</translation>
    </message>
    <message>
        <source>Uks %s avati tarkvarast</source>
        <translation>Door %s opened from the software</translation>
    </message>
    <message>
        <source>Kaart %s: lifti korrus lubatud</source>
        <translation>Card %s: lift floor granted</translation>
    </message>
    <message>
        <source>Võrgu viga: %s</source>
        <translation>Network error: %s</translation>
    </message>
</context>
<context>
    <name>FormKit</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>NetworkErrorInfo</name>
    <message>
        <source>Üldine viga</source>
        <translation>General error</translation>
    </message>
    <message>
        <source>Aegumine</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Alamsõlm on kontrolleris välja lülitatud</source>
        <translation>The sub-node is disabled in the controller</translation>
    </message>
    <message>
        <source>Tundmatu pea sõlm</source>
        <translation>Unknown master node</translation>
    </message>
    <message>
        <source>Vigane sündmuse pakett</source>
        <translation>Invalid event packet</translation>
    </message>
    <message>
        <source>Tundmatu sündmuse kood</source>
        <translation>Unknown event code</translation>
    </message>
    <message>
        <source>Ootamatu vastus</source>
        <translation>Unexpected reply</translation>
    </message>
    <message>
        <source>Vigane pakett</source>
        <translation>Invalid packet</translation>
    </message>
    <message>
        <source>Tundmatu alamsõlm</source>
        <translation>Unknown sub-node</translation>
    </message>
    <message>
        <source>Tundmatu veakood - %1</source>
        <translation>Unknown error code - %1</translation>
    </message>
</context>
<context>
    <name>NetworkStatus</name>
    <message>
        <source>Veaseis: </source>
        <translation>Error state: </translation>
    </message>
    <message>
        <source>Peasõlm on puudu</source>
        <translation>Master node is missing</translation>
    </message>
    <message>
        <source>Viga kasutajate muudatuste saatmisel: </source>
        <translation>Error sending user changes: </translation>
    </message>
    <message>
        <source>Küsitluse viga: </source>
        <translation>Polling error: </translation>
    </message>
    <message>
        <source>Viga aja saatmisel: </source>
        <translation>Error sending the time: </translation>
    </message>
    <message>
        <source>Mõnede sõlmedega puudub side</source>
        <translation>No connection to some nodes</translation>
    </message>
    <message>
        <source>Seadmete otsimine...</source>
        <translation>Searching for devices...</translation>
    </message>
    <message>
        <source>Tundmatu sõlme tarkvara versioon</source>
        <translation>Unknown node firmware version</translation>
    </message>
    <message>
        <source>Sõlm raporteerib teist seadme tüüpi</source>
        <translation>The node reports a different device type</translation>
    </message>
    <message>
        <source>Sõlmel on tehase vaikeparool</source>
        <translation>The node has the factory default password</translation>
    </message>
    <message>
        <source>Tundmatu</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Keelatud</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Ei vasta</source>
        <translation>Not responding</translation>
    </message>
    <message>
        <source>Töötab</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>Probleem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>Laadimine</source>
        <translation>Uploading</translation>
    </message>
    <message>
        <source>Otsimine</source>
        <translation>Searching</translation>
    </message>
    <message>
        <source>Häires</source>
        <translation>In alarm</translation>
    </message>
    <message>
        <source>Avatud</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Lukus</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Lahti (ajatsoon)</source>
        <translation>Unlocked (time zone)</translation>
    </message>
    <message>
        <source>Lahti</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>Suletud</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Lubatud</source>
        <translation>Enabled</translation>
    </message>
</context>
<context>
    <name>ReplyErrors</name>
    <message>
        <source>Liiga palju gruppe valitud (lubatud kuni 12 gruppi igas kanalis)</source>
        <translation>Too many groups selected (at most 12 groups per channel)</translation>
    </message>
    <message>
        <source>Liiga palju grupiväliseid uksi määratud (lubatud kuni 8 ust kanali kohta)</source>
        <translation>Too many doors outside groups assigned (at most 8 doors per channel)</translation>
    </message>
    <message>
        <source>Sobilik kaardi indeks on vahemikus 1 kuni 15000!</source>
        <translation>The card index must be between 1 and 15000!</translation>
    </message>
    <message>
        <source>Liiga palju lifti uksi samast kanalist</source>
        <translation>Too many lift doors on the same channel</translation>
    </message>
    <message>
        <source>Vigane kaardi number!</source>
        <translation>Invalid card number!</translation>
    </message>
    <message>
        <source>Antud kaardi number on juba määratud!</source>
        <translation>This card number is already assigned!</translation>
    </message>
    <message>
        <source>Antud kaardi indeks on juba määratud!</source>
        <translation>This card index is already assigned!</translation>
    </message>
    <message>
        <source>Imporditud kaard on juba olemas</source>
        <translation>The imported card already exists</translation>
    </message>
    <message>
        <source>Ukse number on juba kasutusel</source>
        <translation>The door number is already in use</translation>
    </message>
    <message>
        <source>Grupi indeks on juba kasutusel</source>
        <translation>The group index is already in use</translation>
    </message>
    <message>
        <source>Malli nimi on juba kasutusel</source>
        <translation>The template name is already in use</translation>
    </message>
    <message>
        <source>Sõlme indeks on juba kasutusel</source>
        <translation>The node index is already in use</translation>
    </message>
    <message>
        <source>Sama aadressiga kanal on juba olemas!</source>
        <translation>A channel with the same address already exists!</translation>
    </message>
</context>
<context>
    <name>SecretField</name>
    <message>
        <source>Peida</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Näita</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Peida kood</source>
        <translation>Hide the code</translation>
    </message>
    <message>
        <source>Näita koodi</source>
        <translation>Show the code</translation>
    </message>
</context>
<context>
    <name>SoyalConst</name>
    <message>
        <source>&quot;%1&quot; ei ole vastuvõetav kaardi number!</source>
        <translation>&quot;%1&quot; is not a valid card number!</translation>
    </message>
    <message>
        <source>Tundmatu seadme tüüp (%1)</source>
        <translation>Unknown device type (%1)</translation>
    </message>
    <message>
        <source>teadmata</source>
        <extracomment>The firmware version of a node that has not reported one</extracomment>
        <translation>unknown</translation>
    </message>
</context>
<context>
    <name>SoyalStrings</name>
    <message>
        <source>Kanal</source>
        <extracomment>The kind of object inside a sentence: &quot;a channel with the same name&quot;</extracomment>
        <translation>channel</translation>
    </message>
    <message>
        <source>Sõlm</source>
        <extracomment>The kind of object inside a sentence: &quot;a node with the same name&quot;</extracomment>
        <translation>node</translation>
    </message>
    <message>
        <source>Ukse grupid</source>
        <translation>Door groups</translation>
    </message>
    <message>
        <source>Sõlmed</source>
        <translation>Nodes</translation>
    </message>
    <message>
        <source>Rohkem alam-sõlmi lisada ei ole võimalik!</source>
        <translation>No more sub-nodes can be added!</translation>
    </message>
    <message>
        <source>Rohkem sõlmi lisada ei ole võimalik!</source>
        <translation>No more nodes can be added!</translation>
    </message>
    <message>
        <source>Soyal läbipääsu teenuse moodul kliendile</source>
        <translation>Soyal access service module for the client</translation>
    </message>
</context>
<context>
    <name>TAccessDoor</name>
    <message>
        <source>Keelatud</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Suletud</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Lahti</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>Avatud ajatsoon</source>
        <translation>Open by timezone</translation>
    </message>
    <message>
        <source>Avatud</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Häires</source>
        <translation>In alarm</translation>
    </message>
    <message>
        <source>Lukustatud</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Side puudub</source>
        <translation>No communication</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>TCardSearch</name>
    <message>
        <source>Kaardi numbrit &quot;%1&quot; ei leitud!</source>
        <translation>Card number &quot;%1&quot; was not found!</translation>
    </message>
    <message>
        <source>Kaardi otsing:</source>
        <translation>Card search:</translation>
    </message>
    <message>
        <source>Kasutaja otsimine kaardi numbri järgi</source>
        <translation>Find a user by card number</translation>
    </message>
</context>
<context>
    <name>TCardsPage</name>
    <message>
        <source>Kaardi number</source>
        <translation>Card number</translation>
    </message>
    <message>
        <source>Kood</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Läbipääs</source>
        <translation>Access</translation>
    </message>
    <message>
        <source>Valvur</source>
        <translation>Guard</translation>
    </message>
    <message>
        <source>Algus</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Aegumine</source>
        <translation>Expiry</translation>
    </message>
    <message>
        <source>Märkmed</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Peatatud</source>
        <translation>Suspended</translation>
    </message>
    <message>
        <source>Ainult kaart</source>
        <translation>Card only</translation>
    </message>
    <message>
        <source>Kaart / PIN</source>
        <translation>Card or PIN</translation>
    </message>
    <message>
        <source>Kaart + PIN</source>
        <translation>Card and PIN</translation>
    </message>
    <message>
        <source>Ukse järgi</source>
        <translation>By door</translation>
    </message>
    <message>
        <source>Lisa kirje</source>
        <translation>Add record</translation>
    </message>
    <message>
        <source>Kustuta kirje</source>
        <translation>Delete record</translation>
    </message>
    <message>
        <source>Taasta grupi õigus</source>
        <translation>Restore the group&apos;s right</translation>
    </message>
    <message>
        <source>Kaardi õigused</source>
        <translation>Card privileges</translation>
    </message>
    <message>
        <source>Näita PIN koode</source>
        <translation>Show PIN codes</translation>
    </message>
</context>
<context>
    <name>TDLGAccessEventInfo</name>
    <message>
        <source>Läbipääsuvea analüüs</source>
        <translation>Access error analysis</translation>
    </message>
</context>
<context>
    <name>TDLGAddCardsWizard</name>
    <message>
        <source>Kehtib</source>
        <translation>Valid</translation>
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
        <source>Kaardi number</source>
        <translation>Card number</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Reziim</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Osakond</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>Algus</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Aegumine</source>
        <translation>Expiry</translation>
    </message>
    <message>
        <source>Telefon</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>E-Post</source>
        <translation>E-mail</translation>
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
        <source>Osakonda &quot;%1&quot; ei ole olemas</source>
        <translation>Department &quot;%1&quot; does not exist</translation>
    </message>
    <message>
        <source>Läbipääsu kaartide loomise tööriist</source>
        <translation>Access card creation tool</translation>
    </message>
    <message>
        <source>Loo järjestikused kaardid ja kasutajad</source>
        <translation>Create consecutive cards and users</translation>
    </message>
    <message>
        <source>Loo kehtetud kasutajad</source>
        <translation>Create the users as not valid</translation>
    </message>
    <message>
        <source>Impordi kaardid ja kasutajad CSV failist</source>
        <translation>Import cards and users from a CSV file</translation>
    </message>
    <message>
        <source>Impordi kaardid ja kasutajad lõikepuhvrist</source>
        <translation>Import cards and users from the clipboard</translation>
    </message>
    <message>
        <source>Esimese kaardi number:</source>
        <translation>First card number:</translation>
    </message>
    <message>
        <source>Kaartide arv:</source>
        <translation>Number of cards:</translation>
    </message>
    <message>
        <source>Osakond:</source>
        <translation>Department:</translation>
    </message>
    <message>
        <source>Reziim:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Märkus: Vajuta [CTRL]+[C] et kopeerida mall või [CTRL]+[V] et kleepida kirjed tabelarvutus programmist.</source>
        <translation>Note: press [CTRL]+[C] to copy the template or [CTRL]+[V] to paste records from a spreadsheet program.</translation>
    </message>
    <message>
        <source>Määra kaartide loomise valikud</source>
        <translation>Set the options for creating cards</translation>
    </message>
    <message>
        <source>Salvesta sobimatud read...</source>
        <translation>Save the rejected rows...</translation>
    </message>
    <message>
        <source>Kopeeri sobimatud read</source>
        <translation>Copy the rejected rows</translation>
    </message>
    <message>
        <source>Sobimatud read</source>
        <translation>Rejected rows</translation>
    </message>
    <message>
        <source>Comma separated value (*.csv)</source>
        <translation>Comma separated value (*.csv)</translation>
    </message>
    <message>
        <source>Uute kirjete redigeerimine</source>
        <translation>Editing the new records</translation>
    </message>
    <message>
        <source>Andmed impordiks sobimatud</source>
        <translation>Data not suitable for import</translation>
    </message>
    <message>
        <source>Impordi kaardid ja kasutajad</source>
        <translation>Import cards and users</translation>
    </message>
    <message>
        <source>Faili &quot;%1&quot; ei saa avada: %2</source>
        <translation>The file &quot;%1&quot; cannot be opened: %2</translation>
    </message>
    <message>
        <source>Faili &quot;%1&quot; ei saa kirjutada: %2</source>
        <translation>The file &quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>Kaart:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>Loodud kaarte: %1</source>
        <translation>Cards created: %1</translation>
    </message>
    <message>
        <source>Kirjeid: %1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>; kaardi number on juba määratud: %1</source>
        <translation>; card number already assigned: %1</translation>
    </message>
    <message>
        <source>; vigane kaardi number: %1</source>
        <translation>; invalid card number: %1</translation>
    </message>
    <message>
        <source>Kirjete saatmine</source>
        <translation>Sending the records</translation>
    </message>
    <message>
        <source>Sobimatute kirjete märkimine</source>
        <translation>Marking the rejected records</translation>
    </message>
    <message>
        <source>Kirjete importimine</source>
        <translation>Importing the records</translation>
    </message>
    <message>
        <source>Kirjete ettevalmistamine</source>
        <translation>Preparing the records</translation>
    </message>
    <message>
        <source>Kirjeid: %1; sobimatuid: %2</source>
        <translation>Records: %1; rejected: %2</translation>
    </message>
    <message>
        <source>Üks või enam kirjet ei sobinud (näidatud punast värvi). Muuda või eemalda tähistatud read ja proovi uuesti.</source>
        <translation>One or more records were not accepted (shown in red). Change or remove the marked rows and try again.</translation>
    </message>
    <message>
        <source> ja veel %1</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>Vahemiku %1 kaardi numbrit on juba määratud: %2.<byte value="xd"/>
Muuda esimese kaardi numbrit või kaartide arvu.</source>
        <translation>%1 card numbers of the range are already assigned: %2.<byte value="xd"/>
Change the first card number or the number of cards.</translation>
    </message>
    <message>
        <source>Kaardid %1 kuni %2 ei mahu ühe koha numbritesse: koha viimane kaart on %3</source>
        <translation>The cards %1 to %2 do not fit in the numbers of one site: the site&apos;s last card is %3</translation>
    </message>
</context>
<context>
    <name>TDLGCardGroupEditor</name>
    <message>
        <source>Grupid</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Grupp</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Kirjeldus</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Kaartide arv</source>
        <translation>Number of cards</translation>
    </message>
    <message>
        <source>Grupivälised uksed</source>
        <translation>Doors outside groups</translation>
    </message>
    <message>
        <source>Uks</source>
        <translation>Door</translation>
    </message>
    <message>
        <source>Reziim</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Keela</source>
        <translation>Deny</translation>
    </message>
    <message>
        <source>Luba</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Vali kõik</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Määra kaardile kõik grupid</source>
        <translation>Give the card every group</translation>
    </message>
    <message>
        <source>Valik tühjaks</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>Eemalda kaardilt kõik grupid</source>
        <translation>Remove every group from the card</translation>
    </message>
    <message>
        <source>Kogu puu lahti</source>
        <translation>Expand whole tree</translation>
    </message>
    <message>
        <source>Kogu puu lahti tegemine</source>
        <translation>Expand the whole tree</translation>
    </message>
    <message>
        <source>Kogu puu kokku</source>
        <translation>Collapse whole tree</translation>
    </message>
    <message>
        <source>Kogu puu kinni panemine</source>
        <translation>Collapse the whole tree</translation>
    </message>
    <message>
        <source>Grupeeri kanali kaupa</source>
        <translation>Group by channel</translation>
    </message>
    <message>
        <source>Kanail kaupa grupeerimine</source>
        <translation>Grouping by channel</translation>
    </message>
    <message>
        <source>Näita kõiki</source>
        <translation>Show all</translation>
    </message>
    <message>
        <source>Näita kõiki gruppe</source>
        <translation>Show all groups</translation>
    </message>
    <message>
        <source>Näita ainult valituid</source>
        <translation>Show only selected</translation>
    </message>
    <message>
        <source>Peida kõik valimata grupid</source>
        <translation>Hide every group not selected</translation>
    </message>
</context>
<context>
    <name>TDLGChannelEditor</name>
    <message>
        <source>Lubatud</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Sündmuste küsitlus</source>
        <translation>Event polling</translation>
    </message>
    <message>
        <source>Kanal jäetakse kõikide kaartide laadimisel vahele</source>
        <translation>Skip this channel when uploading all cards</translation>
    </message>
    <message>
        <source>Järelvalveta</source>
        <translation>Unsupervised</translation>
    </message>
    <message>
        <source>Lae kasutajate muudatusi ka siis kui mõni sõlm ei vasta</source>
        <translation>Upload user changes even if a node does not respond</translation>
    </message>
    <message>
        <source>Kanal</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>COM port</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Ethernet</source>
        <translation>Ethernet</translation>
    </message>
    <message>
        <source>Seeriapordi number või IP aadress ja port.</source>
        <translation>Serial port number, or IP address and port.</translation>
    </message>
    <message>
        <source>Seeriapordi reziimis saab pordi seaded määrata nii: 1/9600-8-N-1</source>
        <translation>In serial port mode the port settings can be given like this: 1/9600-8-N-1</translation>
    </message>
    <message>
        <source>Nimetus:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Kirjeldus:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Kanali tüüp:</source>
        <translation>Channel type:</translation>
    </message>
    <message>
        <source>Kanali aadress:</source>
        <translation>Channel address:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TDLGDelay</name>
    <message>
        <source>Ava uks</source>
        <translation>Open door</translation>
    </message>
    <message>
        <source>minutit</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>sekundit</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>Ava %1 %2</source>
        <translation>Open %1 %2</translation>
    </message>
</context>
<context>
    <name>TDLGDesfireSetup</name>
    <message>
        <source>Desfire seadistamine</source>
        <translation>DESFire setup</translation>
    </message>
    <message>
        <source>Applikatsiooni id:</source>
        <translation>Application id:</translation>
    </message>
    <message>
        <source>128 bitine võti hex formaadis</source>
        <translation>128-bit key in hex format</translation>
    </message>
    <message>
        <source>Lugemise võti:</source>
        <translation>Read key:</translation>
    </message>
    <message>
        <source>Lülita desfire funktsioon välja</source>
        <translation>Switch the DESFire function off</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Nõrk lugemise võti</source>
        <translation>Weak read key</translation>
    </message>
    <message>
        <source>Lugemise võti on üks ja sama bait (%1) kõigil 16 kohal ja seda on lihtne ära arvata.<byte value="xd"/>
<byte value="xd"/>
Kas saata see võti siiski?</source>
        <translation>The read key is one and the same byte (%1) in all 16 places and is easy to guess.<byte value="xd"/>
<byte value="xd"/>
Send this key all the same?</translation>
    </message>
</context>
<context>
    <name>TDLGDoorSchedule</name>
    <message>
        <source>Uue graafiku lisamiseks vajuta siia</source>
        <translation>Click here to add a new schedule</translation>
    </message>
    <message>
        <source>Uste graafikud</source>
        <translation>Door schedules</translation>
    </message>
    <message>
        <source>Uks</source>
        <translation>Door</translation>
    </message>
    <message>
        <source>Režiim</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Algus</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Lõpp</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Kirjeldus</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Avamine</source>
        <translation>Opening</translation>
    </message>
    <message>
        <source>Sulgemine</source>
        <translation>Closing</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Suletud päevaks %1 poolt</source>
        <translation>Closed for the day by %1</translation>
    </message>
</context>
<context>
    <name>TDLGDoorTimezoneEditor</name>
    <message>
        <source>Ukse ajatsoon</source>
        <translation>Door timezone</translation>
    </message>
    <message>
        <source>Nimetus:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Kirjeldus:</source>
        <translation>Description:</translation>
    </message>
</context>
<context>
    <name>TDLGGroupDoorEditor</name>
    <message>
        <source>Esmaspäev</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Teisipäev</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Kolmapäev</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Neljapäev</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Reede</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Laupäev</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Pühapäev</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Kehtib ka pühade ajal</source>
        <translation>Also valid on holidays</translation>
    </message>
    <message>
        <source>Ajatsoon tühjaks</source>
        <translation>Clear timezone</translation>
    </message>
    <message>
        <source>Kõik korrused</source>
        <translation>All floors</translation>
    </message>
    <message>
        <source>Märkus! Peale selle seade muutmist tuleb kasutajad uuesti laadida.</source>
        <translation>Note! After changing this setting the users must be uploaded again.</translation>
    </message>
    <message>
        <source>Salvesta</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Kustuta</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Ajatsoon:</source>
        <translation>Timezone:</translation>
    </message>
    <message>
        <source>Korrused:</source>
        <translation>Floors:</translation>
    </message>
    <message>
        <source>Mall:</source>
        <translation>Template:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Uus ukse mall</source>
        <translation>New door template</translation>
    </message>
    <message>
        <source>Nimetus</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>TDLGGroupEditor</name>
    <message>
        <source>Lubatud</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Vaikegrupp</source>
        <translation>Default group</translation>
    </message>
    <message>
        <source>Vihje: vali ja lohista uksed teise kasti, et neid gruppi lisada või grupist eemaldada</source>
        <translation>Tip: select doors and drag them to the other box to add them to the group or remove them from it</translation>
    </message>
    <message>
        <source>Grupi moodustamine</source>
        <translation>Group setup</translation>
    </message>
    <message>
        <source>Nimetus:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Kirjeldus:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Uksed grupis</source>
        <translation>Doors in the group</translation>
    </message>
    <message>
        <source>Uksed süsteemis</source>
        <translation>Doors in the system</translation>
    </message>
    <message>
        <source>Eelmine grupp</source>
        <translation>Previous group</translation>
    </message>
    <message>
        <source>Järgmine grupp</source>
        <translation>Next group</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Lisa gruppi</source>
        <translation>Add to group</translation>
    </message>
    <message>
        <source>Eemalda grupist</source>
        <translation>Remove from group</translation>
    </message>
    <message>
        <source>Ctrl+Paremnool eemaldab valitud uksed grupist</source>
        <translation>Ctrl+Right arrow removes the selected doors from the group</translation>
    </message>
    <message>
        <source>Ctrl+Vasaknool lisab valitud uksed gruppi</source>
        <translation>Ctrl+Left arrow adds the selected doors to the group</translation>
    </message>
    <message>
        <source>Eelmine grupp: %1</source>
        <translation>Previous group: %1</translation>
    </message>
    <message>
        <source>Järgmine grupp: %1</source>
        <translation>Next group: %1</translation>
    </message>
    <message>
        <source>Grupi nimetus puudub: anna grupile nimetus.</source>
        <translation>The group has no name: give the group a name.</translation>
    </message>
</context>
<context>
    <name>TDLGNewCardFromLog</name>
    <message>
        <source>Loo uus kasutaja</source>
        <translation>Create a new user</translation>
    </message>
    <message>
        <source>Lisa kaart olemasolevale kasutajale</source>
        <translation>Add the card to an existing user</translation>
    </message>
    <message>
        <source>Läbipääsu teenus ei tööta!</source>
        <translation>The access service is not running!</translation>
    </message>
    <message>
        <source>Logi kirjet ei leitud!</source>
        <translation>The log record was not found!</translation>
    </message>
    <message>
        <source>Uue kaardi lisamine</source>
        <translation>Adding a new card</translation>
    </message>
    <message>
        <source>Kaardi number:</source>
        <translation>Card number:</translation>
    </message>
</context>
<context>
    <name>TDLGNodeEditor</name>
    <message>
        <source>MÄRKUS!
</source>
        <translation>NOTE!
</translation>
    </message>
    <message>
        <source>Sõlmel on tehase vaikeparool</source>
        <translation>The node has the factory default password</translation>
    </message>
    <message>
        <source>Sõlm raporteerib teist seadme tüüpi</source>
        <translation>The node reports a different device type</translation>
    </message>
    <message>
        <source>Tundmatu sõlme tarkvara versioon</source>
        <translation>Unknown node firmware version</translation>
    </message>
    <message>
        <source>Lubatud</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Viga seadistustes!</source>
        <translation>Error in the settings!</translation>
    </message>
    <message>
        <source>Vaikeväärtused</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Sõlm</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>Tüüp:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Indeks:</source>
        <translation>Index:</translation>
    </message>
    <message>
        <source>Kontroller:</source>
        <translation>Controller:</translation>
    </message>
    <message>
        <source>Nimetus:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Kirjeldus:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Identifikaator:</source>
        <translation>Identifier:</translation>
    </message>
    <message>
        <source>Pikkuskraad:</source>
        <translation>Longitude:</translation>
    </message>
    <message>
        <source>Laiuskraad:</source>
        <translation>Latitude:</translation>
    </message>
    <message>
        <source>Üldine</source>
        <translation>General</translation>
    </message>
    <message>
        <source>%1 (idx %2)</source>
        <translation>%1 (idx %2)</translation>
    </message>
    <message>
        <source>Sõlme tüüpi ei saa muuta!</source>
        <translation>The node type cannot be changed!</translation>
    </message>
    <message>
        <source>Määratud uus seadme tüüp</source>
        <translation>New device type set</translation>
    </message>
    <message>
        <source>Uus tüüp ei rakendu access enne servisi restartimist.<byte value="xd"/>
Kinnita tüübi muutmine?</source>
        <translation>The new type takes effect only after the access service is restarted.<byte value="xd"/>
Confirm the type change?</translation>
    </message>
    <message>
        <source>Sõlme tüüp määramata</source>
        <translation>Node type not set</translation>
    </message>
    <message>
        <source>Tühjendatud paroolid</source>
        <translation>Emptied passwords</translation>
    </message>
    <message>
        <source>Need paroolid on tühjendatud ja salvestatakse nullidena:<byte value="xd"/>
%1<byte value="xd"/>
Kas salvestada nullid?</source>
        <translation>These passwords were emptied and are saved as zeros:<byte value="xd"/>
%1<byte value="xd"/>
Save the zeros?</translation>
    </message>
</context>
<context>
    <name>TDLGNodePropertiesEditor</name>
    <message>
        <source>Seadme tarkvara versioon:</source>
        <translation>Device firmware version:</translation>
    </message>
    <message>
        <source>Seadete laadimine ebaõnnestus</source>
        <translation>Loading the settings failed</translation>
    </message>
    <message>
        <source>Vaikeväärtused laetud</source>
        <translation>Defaults loaded</translation>
    </message>
</context>
<context>
    <name>TDLGPasscodeEditor</name>
    <message>
        <source>Uute paroolide määramine</source>
        <translation>Setting new passwords</translation>
    </message>
    <message>
        <source>Pea parool</source>
        <translation>Master password</translation>
    </message>
    <message>
        <source>Valve parool</source>
        <translation>Arming password</translation>
    </message>
    <message>
        <source>Paanika kood:</source>
        <translation>Duress code:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Uued paroolid saadetakse kõigile kanalitele: %1 kanalit, %2 kontrollerit.<byte value="xd"/>
<byte value="xd"/>
Kas jätkata?</source>
        <translation>The new passwords are sent to all channels: %1 channels, %2 controllers.<byte value="xd"/>
<byte value="xd"/>
Continue?</translation>
    </message>
    <message>
        <source>%1: muudetud, %2 kontrollerit</source>
        <translation>%1: changed, %2 controllers</translation>
    </message>
    <message>
        <source>%1: ei muudetud: %2</source>
        <translation>%1: not changed: %2</translation>
    </message>
    <message>
        <source>Paroolide muutmine</source>
        <translation>Changing passwords</translation>
    </message>
</context>
<context>
    <name>TDLGSeachNet</name>
    <message>
        <source>Sõlmede otsimise tööriist</source>
        <translation>Node search tool</translation>
    </message>
    <message>
        <source>Otsi kuni esimese aegumiseni</source>
        <translation>Search until the first time-out</translation>
    </message>
    <message>
        <source>Otsi aadresside vahemikus</source>
        <translation>Search an address range</translation>
    </message>
    <message>
        <source>Esimene:</source>
        <translation>First:</translation>
    </message>
    <message>
        <source>Viimane:</source>
        <translation>Last:</translation>
    </message>
    <message>
        <source>Märkus: Esimese taseme sõlmed peavad olema järjestikused. Leitud AR716E puhul otsitakse mõlemast kanalist kuni esimese aegumiseni.</source>
        <translation>Note: top-level nodes must be at consecutive addresses. For an AR716E found, both its buses are searched until the first time-out.</translation>
    </message>
    <message>
        <source>Leitud sõlmede nimetamine:</source>
        <translation>Naming the nodes found:</translation>
    </message>
    <message>
        <source>Kontroller</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Uks</source>
        <translation>Door</translation>
    </message>
    <message>
        <source>Kontrolleri eesliide:</source>
        <translation>Controller prefix:</translation>
    </message>
    <message>
        <source>Alamsõlme eesliide:</source>
        <translation>Sub-node prefix:</translation>
    </message>
    <message>
        <source>Sõlme eesliide:</source>
        <translation>Node prefix:</translation>
    </message>
    <message>
        <source>Määra otsingu parameetrid</source>
        <translation>Set the search parameters</translation>
    </message>
    <message>
        <source>Palun oota kuni otsing toimub</source>
        <translation>Please wait while the search runs</translation>
    </message>
    <message>
        <source>Nimetus</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nr</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Tüüp</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Kirjeldus</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Lisa</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Olek</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Seadistatud, kuid ei vastanud:</source>
        <translation>Configured but not answering:</translation>
    </message>
    <message>
        <source>Redigeeri tulemused ja märgi sõlmed mida lisada</source>
        <translation>Edit the results and mark the nodes to add</translation>
    </message>
    <message>
        <source>Uus</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Konflikt: aadressil vastas %1 seadet</source>
        <translation>Conflict: %1 devices answered at the address</translation>
    </message>
    <message>
        <source>Seadistatud</source>
        <translation>Configured</translation>
    </message>
    <message>
        <source>Seadistatud tüübiga %1</source>
        <translation>Configured as %1</translation>
    </message>
    <message>
        <source>Sõlm &quot;%1&quot; on juba olemas</source>
        <translation>Node &quot;%1&quot; already exists</translation>
    </message>
    <message>
        <source>Aadressil %1 vastas mitu seadet. Kas lisada &quot;%2&quot; sellegipoolest?</source>
        <translation>Several devices answered at address %1. Add &quot;%2&quot; all the same?</translation>
    </message>
    <message>
        <source>Alamsõlm &quot;%1&quot; vajab oma kontrollerit &quot;%2&quot;: märgi ka see lisamiseks</source>
        <translation>Sub-node &quot;%1&quot; needs its controller &quot;%2&quot;: mark it to be added too</translation>
    </message>
</context>
<context>
    <name>TDoorCommands</name>
    <message>
        <source>Kõik uksed</source>
        <translation>All doors</translation>
    </message>
    <message>
        <source>Välisuksed</source>
        <translation>Exterior doors</translation>
    </message>
    <message>
        <source>Ava uks</source>
        <translation>Open door</translation>
    </message>
    <message>
        <source>Ava uks ...</source>
        <translation>Open door ...</translation>
    </message>
    <message>
        <source>5 sekundit</source>
        <translation>5 seconds</translation>
    </message>
    <message>
        <source>15 sekundit</source>
        <translation>15 seconds</translation>
    </message>
    <message>
        <source>1 minut</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>Muu periood...</source>
        <translation>Other period...</translation>
    </message>
    <message>
        <source>Muu perioodi määramine</source>
        <translation>Set another period</translation>
    </message>
    <message>
        <source>Sulge uks</source>
        <translation>Close door</translation>
    </message>
    <message>
        <source>Lukustatud</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Uks valvesse</source>
        <translation>Arm door</translation>
    </message>
    <message>
        <source>Tühista häire</source>
        <translation>Dismiss alarm</translation>
    </message>
    <message>
        <source>Graafik...</source>
        <translation>Schedule...</translation>
    </message>
    <message>
        <source>Ukse graafiku muutmine</source>
        <translation>Change the door schedule</translation>
    </message>
    <message>
        <source>Sulge tänaseks</source>
        <translation>Close for today</translation>
    </message>
    <message>
        <source>Avatud ajatsooni tühistamine keskööni</source>
        <translation>Cancel the open time zone until midnight</translation>
    </message>
    <message>
        <source>Ajatsoon...</source>
        <translation>Time zone...</translation>
    </message>
    <message>
        <source>Ukse avatud ajatsooni muutmine</source>
        <translation>Change the door&apos;s open time zone</translation>
    </message>
    <message>
        <source>Valvesse</source>
        <translation>Arm</translation>
    </message>
    <message>
        <source>Valvest maha</source>
        <translation>Disarm</translation>
    </message>
    <message>
        <source>Ava</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Ava ...</source>
        <translation>Open ...</translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Lukusta</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>Lukust lahti</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>Uks valvest maha</source>
        <translation>Disarm door</translation>
    </message>
    <message>
        <source>kõik uksed</source>
        <translation>all doors</translation>
    </message>
</context>
<context>
    <name>TDoorImageHandler</name>
    <message>
        <source>Bitmapid (*.bmp)</source>
        <translation>Bitmaps (*.bmp)</translation>
    </message>
    <message>
        <source>Pildid (*.png *.svg)</source>
        <translation>Pictures (*.png *.svg)</translation>
    </message>
</context>
<context>
    <name>TDoorPropertiesEditor</name>
    <message>
        <source>Sõlme seaded</source>
        <translation>Node settings</translation>
    </message>
    <message>
        <source>Ukse seaded</source>
        <translation>Door settings</translation>
    </message>
    <message>
        <source>Avatud ajatsoon</source>
        <translation>Open timezone</translation>
    </message>
    <message>
        <source>Grupiväliste kaartide ajatsoon</source>
        <translation>Timezone of cards outside groups</translation>
    </message>
    <message>
        <source>PIN-vaba ajatsoon</source>
        <translation>PIN-free timezone</translation>
    </message>
    <message>
        <source>Valve ajatsoon</source>
        <translation>Arming timezone</translation>
    </message>
    <message>
        <source>Häire relee aeg:</source>
        <translation>Alarm relay time:</translation>
    </message>
    <message>
        <source>Valve viide:</source>
        <translation>Arming delay:</translation>
    </message>
    <message>
        <source>Häire viide:</source>
        <translation>Alarm delay:</translation>
    </message>
    <message>
        <source>Pea parool:</source>
        <translation>Master password:</translation>
    </message>
    <message>
        <source>Valve parool:</source>
        <translation>Arming password:</translation>
    </message>
    <message>
        <source>Paanika kood:</source>
        <translation>Duress code:</translation>
    </message>
    <message>
        <source>Lifti juhtimine</source>
        <translation>Lift control</translation>
    </message>
    <message>
        <source>Ukse lisarelee</source>
        <translation>Extra door relay</translation>
    </message>
    <message>
        <source>Ukse number:</source>
        <translation>Door number:</translation>
    </message>
    <message>
        <source>Pea-ukse relee aeg:</source>
        <translation>Main door relay time:</translation>
    </message>
    <message>
        <source>Ukse relee aeg:</source>
        <translation>Door relay time:</translation>
    </message>
    <message>
        <source>Pea-ukse sulgumise aeg:</source>
        <translation>Main door close time-out:</translation>
    </message>
    <message>
        <source>Ukse sulgumise aeg:</source>
        <translation>Door close time-out:</translation>
    </message>
    <message>
        <source>Väljumise nupp</source>
        <translation>Egress button</translation>
    </message>
    <message>
        <source>Lukusta uks sulgumisel</source>
        <translation>Lock the door when it closes</translation>
    </message>
    <message>
        <source>Häire ilma kaardita avades</source>
        <translation>Alarm when opened without a card</translation>
    </message>
    <message>
        <source>Uks on seespool</source>
        <translation>The door is inside</translation>
    </message>
    <message>
        <source>Välisuks</source>
        <translation>External door</translation>
    </message>
    <message>
        <source>PIN kood vajalik pealugejal</source>
        <translation>PIN code required on the main reader</translation>
    </message>
    <message>
        <source>PIN kood vajalik lisalugejal</source>
        <translation>PIN code required on the extra reader</translation>
    </message>
    <message>
        <source>Lisalugeja samal pool</source>
        <translation>Extra reader on the same side</translation>
    </message>
    <message>
        <source>Logi kõik uste avamised ja sulgemised</source>
        <translation>Log every door opening and closing</translation>
    </message>
    <message>
        <source>Ukse sulgemine lõpetab häire</source>
        <translation>Closing the door ends the alarm</translation>
    </message>
    <message>
        <source>Luba valve juhtimise ajatsoon</source>
        <translation>Enable the arming control timezone</translation>
    </message>
    <message>
        <source>Märkus: ajatsoon kehtib ainult pealugejale!</source>
        <translation>Note: the timezone applies to the main reader only!</translation>
    </message>
    <message>
        <source>Algus</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Lõpp</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Kui automaatne avanemine on sisse lülitatud siis automaatne lukustus tuleb välja lülitada</source>
        <translation>When automatic opening is on, automatic locking must be turned off</translation>
    </message>
</context>
<context>
    <name>TErrorInfoDialog</name>
    <message>
        <source>Logi kirje ei eksisteeri enam!</source>
        <translation>The log record no longer exists!</translation>
    </message>
    <message>
        <source>Vea detailid</source>
        <translation>Error details</translation>
    </message>
    <message>
        <source>Reg. aeg:</source>
        <translation>Logged at:</translation>
    </message>
    <message>
        <source>Kood:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Kirjeldus:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Lisainfo:</source>
        <translation>Extra data:</translation>
    </message>
    <message>
        <source>Kopeeri</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Aeg: </source>
        <translation>Time: </translation>
    </message>
    <message>
        <source>Kood: </source>
        <translation>Code: </translation>
    </message>
    <message>
        <source>Kirjeldus: </source>
        <translation>Description: </translation>
    </message>
    <message>
        <source>Lisainfo: </source>
        <translation>Extra data: </translation>
    </message>
</context>
<context>
    <name>TIOLinksPage</name>
    <message>
        <source>IO Moodul</source>
        <translation>I/O module</translation>
    </message>
    <message>
        <source>IO Number</source>
        <translation>I/O number</translation>
    </message>
    <message>
        <source>Uks</source>
        <translation>Door</translation>
    </message>
    <message>
        <source>Lubatud</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>IO Olek</source>
        <translation>I/O state</translation>
    </message>
    <message>
        <source>Käsk</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Avatud</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Suletud</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Katkestus</source>
        <translation>Wire break</translation>
    </message>
    <message>
        <source>Tundmatu</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Ava uks</source>
        <translation>Open door</translation>
    </message>
    <message>
        <source>Sulge uks</source>
        <translation>Close door</translation>
    </message>
    <message>
        <source>Lukusta uks</source>
        <translation>Lock door</translation>
    </message>
    <message>
        <source>Lukust lahti</source>
        <translation>Unlock</translation>
    </message>
</context>
<context>
    <name>TMapDoorHooks</name>
    <message>
        <source>Näita/peida uksed</source>
        <translation>Show/hide doors</translation>
    </message>
    <message>
        <source>Lülita uste nähtavust kaardil</source>
        <translation>Toggle door visibility on the map</translation>
    </message>
    <message>
        <source>Joonista uks</source>
        <translation>Draw door</translation>
    </message>
    <message>
        <source>Uks (Soyal)</source>
        <translation>Door (Soyal)</translation>
    </message>
    <message>
        <source>Uste ikoonid</source>
        <translation>Door icons</translation>
    </message>
    <message>
        <source>Lae uste ikoonid</source>
        <translation>Load door icons</translation>
    </message>
</context>
<context>
    <name>TMergeObjects</name>
    <message>
        <source>Kaartide lisamine</source>
        <translation>Add cards</translation>
    </message>
    <message>
        <source>Lae</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Lae valitud kasutaja kaardid</source>
        <translation>Upload the selected user&apos;s cards</translation>
    </message>
    <message>
        <source>Lae kõik</source>
        <translation>Upload all</translation>
    </message>
    <message>
        <source>Lae kõikide kasutajate kaardid</source>
        <translation>Upload all users&apos; cards</translation>
    </message>
    <message>
        <source>Lae kõik kasutajad</source>
        <translation>Upload all users</translation>
    </message>
    <message>
        <source>Kõikide kaartide laadimine võib võtta kaua aega.<byte value="xd"/>
Laadimise ajal on kasutajate ligipääs häiritud.<byte value="xd"/>
Kas jätkata laadimist?</source>
        <translation>Uploading all cards may take a long time.<byte value="xd"/>
User access is disrupted during the upload.<byte value="xd"/>
Continue uploading?</translation>
    </message>
    <message>
        <source>Kopeeri</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Nulli</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>TPropertiesEditor716</name>
    <message>
        <source>Sõlme seaded</source>
        <translation>Node settings</translation>
    </message>
    <message>
        <source>Ava kõik uksed kui DI1 aktiveerub</source>
        <translation>Open all doors when DI1 activates</translation>
    </message>
    <message>
        <source>Aktiveeri häire korral releed K3 ja K4</source>
        <translation>Activate relays K3 and K4 on alarm</translation>
    </message>
    <message>
        <source>Logi kõik uste avamised ja sulgemised</source>
        <translation>Log every door opening and closing</translation>
    </message>
    <message>
        <source>Aktiveeri K2 kui mõni lugeja ei vasta</source>
        <translation>Activate K2 when a reader does not answer</translation>
    </message>
</context>
<context>
    <name>TPropertiesEditor725</name>
    <message>
        <source>Lisa-ukse relee aeg:</source>
        <translation>Extra door relay time:</translation>
    </message>
    <message>
        <source>Lisa-ukse sulgumise aeg:</source>
        <translation>Extra door close time-out:</translation>
    </message>
    <message>
        <source>Kõik kaardid sobivad</source>
        <translation>Every card is accepted</translation>
    </message>
    <message>
        <source>Väljumisnupu signaal</source>
        <translation>Exit button beep</translation>
    </message>
    <message>
        <source>Anti-passback pealugejal</source>
        <translation>Anti-passback on the main reader</translation>
    </message>
    <message>
        <source>Anti-passback lisalugejal</source>
        <translation>Anti-passback on the extra reader</translation>
    </message>
    <message>
        <source>Lisalugeja kasutab peareleed</source>
        <translation>The extra reader uses the main relay</translation>
    </message>
    <message>
        <source>Läbipääs vaid PIN koodiga</source>
        <translation>Access with PIN code only</translation>
    </message>
    <message>
        <source>Märkus! Peale selle seade muutmist tuleb kasutajad uuesti laadida.</source>
        <translation>Note! After changing this setting the users must be uploaded again.</translation>
    </message>
</context>
<context>
    <name>TSoyalAccessPlugin</name>
    <message>
        <source>Läbipääsu sündmused</source>
        <translation>Access events</translation>
    </message>
    <message>
        <source>Soyal läbipääsu sündmused</source>
        <translation>Soyal access events</translation>
    </message>
    <message>
        <source>Lae pühad Soyali sõlmedesse</source>
        <translation>Upload holidays to Soyal nodes</translation>
    </message>
    <message>
        <source>Uksed</source>
        <translation>Doors</translation>
    </message>
    <message>
        <source>Kanalid</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Ukse grupid</source>
        <translation>Door groups</translation>
    </message>
    <message>
        <source>Kas soovid lisada ka kõik selle kontrolleri alamsõlmed?</source>
        <translation>Do you also want to add all sub-nodes of this controller?</translation>
    </message>
    <message>
        <source>Kas soovid lisada ka kõik selle kanali grupid ja sõlmed?</source>
        <translation>Do you also want to add all groups and nodes of this channel?</translation>
    </message>
    <message>
        <source>Esineb vea olekuid</source>
        <translation>There are error states</translation>
    </message>
    <message>
        <source><byte value="xd"/>
Kas jätkata laadimist?</source>
        <translation><byte value="xd"/>
Continue uploading?</translation>
    </message>
</context>
<context>
    <name>TSystemSettings</name>
    <message>
        <source>Jah</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Ei</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Vigane seade: %1!</source>
        <translation>Invalid setting: %1!</translation>
    </message>
    <message>
        <source>Serveri versioon:</source>
        <translation>Server version:</translation>
    </message>
    <message>
        <source>Andmebaasi versioon:</source>
        <translation>Database version:</translation>
    </message>
    <message>
        <source>Paketi aegumine:</source>
        <translation>Packet timeout:</translation>
    </message>
    <message>
        <source>Seadete kontroll:</source>
        <translation>Settings check:</translation>
    </message>
    <message>
        <source>Küsitluse intervall:</source>
        <translation>Polling interval:</translation>
    </message>
    <message>
        <source>Kella saatmise intervall:</source>
        <translation>Time sending interval:</translation>
    </message>
    <message>
        <source>Automaatne kaartide laadimine:</source>
        <translation>Automatic card upload:</translation>
    </message>
    <message>
        <source>Kõikide kaartide laadimise piir:</source>
        <translation>Full card upload threshold:</translation>
    </message>
    <message>
        <source>Kaardi formaat:</source>
        <translation>Card format:</translation>
    </message>
    <message>
        <source>Uste graafikud lubatud:</source>
        <translation>Door schedules enabled:</translation>
    </message>
    <message>
        <source>Serveri seaded:</source>
        <translation>Server settings:</translation>
    </message>
    <message>
        <source>Soyal: võrk</source>
        <translation>Soyal: network</translation>
    </message>
    <message>
        <source>Objekt</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>Aadress</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Nr</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Olek</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Lisainfo</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Soyal: IO lingid</source>
        <translation>Soyal: I/O links</translation>
    </message>
    <message>
        <source>Lae grupid</source>
        <translation>Upload groups</translation>
    </message>
    <message>
        <source>Lae see grupp</source>
        <translation>Upload this group</translation>
    </message>
    <message>
        <source>Lae seaded</source>
        <translation>Upload settings</translation>
    </message>
    <message>
        <source>Lae pühad</source>
        <translation>Upload holidays</translation>
    </message>
    <message>
        <source>Lae kõik kasutajad</source>
        <translation>Upload all users</translation>
    </message>
    <message>
        <source>Katkesta laadimine</source>
        <translation>Cancel upload</translation>
    </message>
    <message>
        <source>Restart/seadete taastus</source>
        <translation>Restart/restore settings</translation>
    </message>
    <message>
        <source>Tühjenda logi</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>Otsing...</source>
        <translation>Search...</translation>
    </message>
    <message>
        <source>Desfire seadistamine...</source>
        <translation>DESFire setup...</translation>
    </message>
    <message>
        <source>Muuda paroole...</source>
        <translation>Change passwords...</translation>
    </message>
    <message>
        <source>Lisa kanal...</source>
        <translation>Add channel...</translation>
    </message>
    <message>
        <source>Lisa grupp...</source>
        <translation>Add group...</translation>
    </message>
    <message>
        <source>Lisa sõlm...</source>
        <translation>Add node...</translation>
    </message>
    <message>
        <source>Kogu puu lahti</source>
        <translation>Expand whole tree</translation>
    </message>
    <message>
        <source>Kogu puu kokku</source>
        <translation>Collapse whole tree</translation>
    </message>
    <message>
        <source>Objekti ajalugu</source>
        <translation>Object history</translation>
    </message>
    <message>
        <source>Kustutada kanal &quot;%1&quot;?</source>
        <translation>Delete channel &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Kustutame grupi &quot;%1&quot;?</source>
        <translation>Delete group &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Kustutada sõlm &quot;%1&quot;?</source>
        <translation>Delete node &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Katkesta otsing</source>
        <translation>Cancel search</translation>
    </message>
    <message>
        <source>Puu lahti</source>
        <translation>Expand tree</translation>
    </message>
    <message>
        <source>Puu kokku</source>
        <translation>Collapse tree</translation>
    </message>
    <message>
        <source>Seadme logi tühjendamine</source>
        <translation>Clear device log</translation>
    </message>
    <message>
        <source>Jätkata?</source>
        <translation>Continue?</translation>
    </message>
    <message>
        <source>Seadme taaskäivitus</source>
        <translation>Device restart</translation>
    </message>
    <message>
        <source>Kas taastada tehase seaded?</source>
        <translation>Restore factory settings?</translation>
    </message>
    <message>
        <source>Tehase seadete taastamisel pannakse sõlme aadressiks 1.<byte value="xd"/>
<byte value="xd"/>
Kas oled kindel, et soovid jätkata?</source>
        <translation>Restoring the factory settings sets the node address to 1.<byte value="xd"/>
<byte value="xd"/>
Are you sure you want to continue?</translation>
    </message>
    <message>
        <source>Võrk</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>IO lingid</source>
        <translation>I/O links</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 muudatust</source>
        <translation>%1 changes</translation>
    </message>
    <message>
        <source>Ajatsoon...</source>
        <translation>Timezone...</translation>
    </message>
    <message>
        <source>Ukse avatud ajatsooni muutmine</source>
        <translation>Change the door&apos;s open timezone</translation>
    </message>
</context>
<context>
    <name>TfTimezone725Frame</name>
    <message>
        <source>E</source>
        <translation>M</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>K</source>
        <translation>W</translation>
    </message>
    <message>
        <source>N</source>
        <translation>T</translation>
    </message>
    <message>
        <source>R</source>
        <translation>F</translation>
    </message>
    <message>
        <source>L</source>
        <translation>S</translation>
    </message>
    <message>
        <source>P</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Esmaspäev</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Teisipäev</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Kolmapäev</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Neljapäev</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Reede</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Laupäev</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Pühapäev</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Jäta uks avatuks alles peale esimest kaarti</source>
        <translation>Keep the door open only after the first card</translation>
    </message>
    <message>
        <source>Luba automaatne avanemine</source>
        <translation>Enable automatic opening</translation>
    </message>
    <message>
        <source>Lae ajatsoon kontrollerisse</source>
        <translation>Upload the timezone to the controller</translation>
    </message>
    <message>
        <source>Ava</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>P</source>
        <comment>holiday</comment>
        <translation>H</translation>
    </message>
    <message>
        <source>Pea</source>
        <translation>Main</translation>
    </message>
    <message>
        <source>Lisa</source>
        <translation>Extra</translation>
    </message>
    <message>
        <source>Püha</source>
        <translation>Holiday</translation>
    </message>
    <message>
        <source>Uue ajatsooni lisamiseks vajuta siia</source>
        <translation>Click here to add a new timezone</translation>
    </message>
</context>
<context>
    <name>TfTimezoneStdFrame</name>
    <message>
        <source>Esmaspäev</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Teisipäev</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Kolmapäev</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Neljapäev</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Reede</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Laupäev</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Pühapäev</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Ava</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Luba automaatne avanemine</source>
        <translation>Enable automatic opening</translation>
    </message>
    <message>
        <source>Jäta uks avatuks alles peale esimest kaarti</source>
        <translation>Keep the door open only after the first card</translation>
    </message>
    <message>
        <source>Lae ajatsoon kontrollerisse</source>
        <translation>Upload the timezone to the controller</translation>
    </message>
</context>
</TS>
