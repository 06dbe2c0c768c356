<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vídeo</translation>
    </message>
</context>
</TS>
