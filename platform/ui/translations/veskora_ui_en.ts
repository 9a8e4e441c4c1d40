<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>FormKit</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Katkesta</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&quot;%1&quot; ei ole korrektne koordinaat!</source>
        <translation>&quot;%1&quot; is not a valid coordinate!</translation>
    </message>
</context>
<context>
    <name>HostStrings</name>
    <message>
        <source>%1 sama nimega on juba olemas!</source>
        <translation>A %1 with the same name already exists!</translation>
    </message>
</context>
<context>
    <name>TFlexPicture</name>
    <message>
        <source>SVG-pilti ei saa lugeda</source>
        <translation>The SVG picture cannot be read</translation>
    </message>
    <message>
        <source>Pilti ei saa lugeda</source>
        <translation>The picture cannot be read</translation>
    </message>
    <message>
        <source>Faili &quot;%1&quot; ei saa avada: %2</source>
        <translation>The file &quot;%1&quot; cannot be opened: %2</translation>
    </message>
    <message>
        <source>Fail &quot;%1&quot; on tühi</source>
        <translation>The file &quot;%1&quot; is empty</translation>
    </message>
    <message>
        <source>SVG-pilt on liiga suur: %1 baiti, lubatud kuni %2</source>
        <translation>The SVG picture is too large: %1 bytes, at most %2 allowed</translation>
    </message>
    <message>
        <source>SVG-pildil on liiga palju elemente: üle %1</source>
        <translation>The SVG picture has too many elements: over %1</translation>
    </message>
    <message>
        <source>SVG-pildi värviüleminekutel on liiga palju punkte: %1, lubatud kuni %2</source>
        <translation>The gradients of the SVG picture have too many stops: %1, at most %2 allowed</translation>
    </message>
    <message>
        <source>SVG-pilt viitab väljaspool ennast: &quot;%1&quot;</source>
        <translation>The SVG picture refers to something outside itself: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>TGridView</name>
    <message>
        <source>Nüüd</source>
        <translation>Now</translation>
    </message>
</context>
<context>
    <name>TVeskoraFlexPanel</name>
    <message>
        <source>Kiht 1</source>
        <translation>Layer 1</translation>
    </message>
    <message>
        <source>Kiht nimega &quot;%1&quot; on juba olemas</source>
        <translation>A layer named &quot;%1&quot; already exists</translation>
    </message>
</context>
<context>
    <name>TVeskoraTreeList</name>
    <message>
        <source>%1 %</source>
        <extracomment>Progress in per cent; %1 is the number</extracomment>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Näita kõiki veerge</source>
        <translation>Show all columns</translation>
    </message>
</context>
<context>
    <name>TWizardBase</name>
    <message>
        <source>&lt;- Tagasi</source>
        <translation>&lt;- Back</translation>
    </message>
    <message>
        <source>Edasi -&gt;</source>
        <translation>Next -&gt;</translation>
    </message>
    <message>
        <source>Valmis</source>
        <translation>Finish</translation>
    </message>
</context>
</TS>
