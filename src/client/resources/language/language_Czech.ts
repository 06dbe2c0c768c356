<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
</context>
</TS>
