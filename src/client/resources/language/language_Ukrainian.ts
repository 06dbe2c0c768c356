<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Приховати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Почати голосовий зв'язок</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Завершити голосовий зв'язок</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Не вдалося почати голосовий зв'язок</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Відтворити звук камери</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Зупинити звук камери</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Знімок зроблено</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Не вдалося зробити знімок</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Відео</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Підтвердити</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Приховати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Відтворити звук камери</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Зупинити звук камери</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Знімок зроблено</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Не вдалося зробити знімок</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Потік</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Усього</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Номерний знак</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Скасувати збільшення</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Керування PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Приховати інтелектуальні правила та результати ШІ</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Знімок</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Почати голосовий зв'язок</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Завершити голосовий зв'язок</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Відтворити звук камери</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Зупинити звук камери</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Відлякування одним натисканням</translation>
    </message>
</context>
</TS>
