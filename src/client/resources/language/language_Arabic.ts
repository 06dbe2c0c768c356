<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>عرض قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>إخفاء قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>إيقاف التحدث الصوتي</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>فشل بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>تم الالتقاط بنجاح</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>فشل الالتقاط</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>فيديو</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>عرض قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>إخفاء قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>تم الالتقاط بنجاح</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>فشل الالتقاط</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>التدفق</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>الإجمالي</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>لوحة الترخيص</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>إلغاء التكبير</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>التحكم في PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>عرض قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>إخفاء قواعد ونتائج الذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>التقاط</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>بدء التحدث الصوتي</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>إيقاف التحدث الصوتي</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>إيقاف تشغيل صوت الكاميرا</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>إبعاد بنقرة واحدة</translation>
    </message>
</context>
</TS>
