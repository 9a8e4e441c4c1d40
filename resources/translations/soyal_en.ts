<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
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
</TS>
