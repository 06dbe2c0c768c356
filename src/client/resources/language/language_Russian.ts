<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Настройка патрулирования</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Предустановка</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Название предустановки</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Время патрулирования</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Скорость патрулирования</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Выход</translation>
    </message>
</context>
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
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD канала</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD времени</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Воспроизвести звук камеры</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Остановить звук камеры</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Предустановка</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Патрулирование</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Шаблон</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Свернуть</translation>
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
        <translation>Развернуть</translation>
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
        <translation>Диафрагма</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Скорость PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Управление PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Патрулирование</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>№</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Название маршрута патрулирования</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Вызвать</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Подсказка</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Настройка патрулирования пуста, сначала добавьте предустановки!</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Предустановка</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Название предустановки</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Вызвать</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Подсказка</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Номер предустановки не может быть пустым</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Название предустановки не может быть пустым</translation>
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
        <translation>Вызвать</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Название шаблона</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Остановить запись</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Начать запись</translation>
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
    <name>TileWall</name>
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
