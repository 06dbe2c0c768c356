<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>بستن</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>نمایش قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>پنهان کردن قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>شروع مکالمه صوتی</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>توقف مکالمه صوتی</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>شروع مکالمه صوتی ناموفق بود</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>عکس‌برداری موفق بود</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>عکس‌برداری ناموفق بود</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>ویدیو</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>تأیید</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>لغو</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>نمایش قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>پنهان کردن قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>عکس‌برداری موفق بود</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>عکس‌برداری ناموفق بود</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>جریان</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>مجموع</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>پلاک</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>لغو بزرگ‌نمایی</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>کنترل PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>نمایش قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>پنهان کردن قوانین و نتایج هوش مصنوعی</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>عکس‌برداری</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>شروع مکالمه صوتی</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>توقف مکالمه صوتی</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>پخش صدای دوربین</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>توقف پخش صدای دوربین</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>دور کردن با یک کلیک</translation>
    </message>
</context>
</TS>
