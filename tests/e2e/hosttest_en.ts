<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A catalogue of the host tests only: a few texts in English, so the tests see a language chosen. -->
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>TMainWindow</name>
    <message>
        <source>Seaded...</source>
        <translation>Settings...</translation>
    </message>
</context>
<context>
    <name>TMessageBoxes</name>
    <message>
        <source>Jah</source>
        <translation>Yes</translation>
    </message>
</context>
</TS>
