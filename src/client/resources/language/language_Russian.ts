<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показать интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Скрыть интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Начать голосовую связь</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Завершить голосовую связь</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Не удалось начать голосовую связь</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Воспроизвести звук камеры</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Остановить звук камеры</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Снимок сделан</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Не удалось сделать снимок</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Видео</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показать интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Скрыть интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Воспроизвести звук камеры</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Остановить звук камеры</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Снимок сделан</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Не удалось сделать снимок</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Поток</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Всего</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Номерной знак</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Отменить увеличение</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Управление PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Показать интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Скрыть интеллектуальные правила и результаты ИИ</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Снимок</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Начать голосовую связь</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Завершить голосовую связь</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Воспроизвести звук камеры</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Остановить звук камеры</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Отпугивание одним нажатием</translation>
    </message>
</context>
</TS>
