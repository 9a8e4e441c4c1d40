<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>TMemTable</name>
    <message>
        <source>täisarv</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>64-bitine täisarv</source>
        <translation>Int64</translation>
    </message>
    <message>
        <source>reaalarv</source>
        <translation>Float</translation>
    </message>
    <message>
        <source>tõeväärtus</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>tekst</source>
        <translation>String</translation>
    </message>
    <message>
        <source>kuupäev</source>
        <translation>DateTime</translation>
    </message>
    <message>
        <source>Rida %1: jutumärkides väärtus jäi lõpetamata</source>
        <translation>Line %1: unterminated quoted value</translation>
    </message>
    <message>
        <source>Rida %1: tekst pärast lõpetavat jutumärki</source>
        <translation>Line %1: text after a closing quote</translation>
    </message>
    <message>
        <source>Rida %1: jutumärk jutumärkideta väärtuse sees</source>
        <translation>Line %1: a quote inside an unquoted value</translation>
    </message>
    <message>
        <source>Väli &apos;%1&apos;: &apos;%2&apos; ei ole sobiv väärtus (%3)</source>
        <translation>Field &apos;%1&apos;: &apos;%2&apos; is not a valid %3 value</translation>
    </message>
    <message>
        <source>Väli &apos;%1&apos;: &apos;%2&apos; on pikem kui %3 märki</source>
        <translation>Field &apos;%1&apos;: &apos;%2&apos; is longer than %3 characters</translation>
    </message>
    <message>
        <source>Väli &apos;%1&apos;: %2 on väiksem kui %3</source>
        <translation>Field &apos;%1&apos;: %2 is less than %3</translation>
    </message>
    <message>
        <source>Väli &apos;%1&apos;: %2 on suurem kui %3</source>
        <translation>Field &apos;%1&apos;: %2 is greater than %3</translation>
    </message>
    <message>
        <source>Väli &apos;%1&apos; peab olema täidetud</source>
        <translation>Field &apos;%1&apos; must have a value</translation>
    </message>
    <message>
        <source>Fail ei ole UTF-8 kodeeringus</source>
        <translation>The file is not in UTF-8</translation>
    </message>
    <message>
        <source>Päis: tundmatu või korduv väli &apos;%1&apos;</source>
        <translation>Header: unknown or repeated field &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Kirje %1: %2 väärtust, oodati %3</source>
        <translation>Row %1: %2 values where %3 are expected</translation>
    </message>
    <message>
        <source>Kirje %1, %2</source>
        <translation>Row %1, %2</translation>
    </message>
    <message>
        <source>Kirje %1: väli &apos;%2&apos; peab olema täidetud</source>
        <translation>Row %1: field &apos;%2&apos; must have a value</translation>
    </message>
    <message>
        <source>Kirje %1: %2 väärtus on juba olemas</source>
        <translation>Row %1: the value of %2 is there already</translation>
    </message>
</context>
</TS>
