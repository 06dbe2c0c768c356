<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa">
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>ویدیو</translation>
    </message>
</context>
</TS>
