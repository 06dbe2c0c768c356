<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Налаштування патрулювання</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Передустановка</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Назва передустановки</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Час патрулювання</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Швидкість патрулювання</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Додати</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Вийти</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD каналу</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD часу</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Відтворити звук камери</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Зупинити звук камери</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Передустановка</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Патрулювання</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Згорнути</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Розгорнути</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Фокус</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Діафрагма</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Швидкість PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Керування PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Патрулювання</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>№</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Назва маршруту патрулювання</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Встановити</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Викликати</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Зупинити</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Підказка</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Налаштування патрулювання порожнє, спочатку додайте передустановки!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Передустановка</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Назва передустановки</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Встановити</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Викликати</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Підказка</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Очистити</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Номер передустановки не може бути порожнім</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Назва передустановки не може бути порожньою</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>№</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Викликати</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Назва шаблону</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Зупинити запис</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Почати запис</translation>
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
    <name>TileWall</name>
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
